// The conformance header compiles here (its static_asserts hold for this
// compiler), and the library's run-time check tells each group of figures
// that a module could get wrong.
#include "qvdynamic_conformance.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

TEST(ConformanceTest, ThisModuleAgreesWithTheLibrary) {
  EXPECT_EQ(QvdCheckModuleLayout(), 0u);
  const QvdLayoutFigures figures = QvdModuleLayoutFigures();
  EXPECT_EQ(figures.vardata_size, 16u);
  EXPECT_EQ(figures.vardata_payload_offset, 8u);
  EXPECT_EQ(figures.table_columns_offset, 16u);
}

TEST(ConformanceTest, TheDigestsFollowEveryValue) {
  // FNV-1a of the single byte 'a' is a published value.
  EXPECT_EQ(QvdLayoutDigest(kQvdDigestStart, 'a', 1), 0xE40C292Cu);
  // Bytes are taken least significant first.
  EXPECT_EQ(QvdLayoutDigest(kQvdDigestStart, 0x6261u, 2),
            QvdLayoutDigest(QvdLayoutDigest(kQvdDigestStart, 'a', 1), 'b', 1));
  EXPECT_NE(QvdTagsDigest(), QvdGuidsDigest());
}

// Each figure, changed by one, reports exactly its own group.
TEST(ConformanceTest, EachWrongFigureReportsItsGroup) {
  struct Case {
    const char* field;
    std::uint32_t QvdLayoutFigures::*member;
    std::uint32_t bit;
  };
  const Case cases[] = {
      {"pointer_size", &QvdLayoutFigures::pointer_size, QVD_LAYOUT_INTERFACES},
      {"vardata_size", &QvdLayoutFigures::vardata_size, QVD_LAYOUT_VARDATA},
      {"vardata_alignment", &QvdLayoutFigures::vardata_alignment, QVD_LAYOUT_VARDATA},
      {"vardata_type_offset", &QvdLayoutFigures::vardata_type_offset, QVD_LAYOUT_VARDATA},
      {"vardata_payload_offset", &QvdLayoutFigures::vardata_payload_offset, QVD_LAYOUT_VARDATA},
      {"tag_size", &QvdLayoutFigures::tag_size, QVD_LAYOUT_TAGS},
      {"tags_digest", &QvdLayoutFigures::tags_digest, QVD_LAYOUT_TAGS},
      {"guid_size", &QvdLayoutFigures::guid_size, QVD_LAYOUT_INTERFACES},
      {"guids_digest", &QvdLayoutFigures::guids_digest, QVD_LAYOUT_GUIDS},
      {"unknown_size", &QvdLayoutFigures::unknown_size, QVD_LAYOUT_INTERFACES},
      {"guts_size", &QvdLayoutFigures::guts_size, QVD_LAYOUT_INTERFACES},
      {"ansi_size", &QvdLayoutFigures::ansi_size, QVD_LAYOUT_INTERFACES},
      {"unicode_size", &QvdLayoutFigures::unicode_size, QVD_LAYOUT_INTERFACES},
      {"sequence_size", &QvdLayoutFigures::sequence_size, QVD_LAYOUT_INTERFACES},
      {"raw_size", &QvdLayoutFigures::raw_size, QVD_LAYOUT_INTERFACES},
      {"cell_size", &QvdLayoutFigures::cell_size, QVD_LAYOUT_INTERFACES},
      {"dictionary_size", &QvdLayoutFigures::dictionary_size, QVD_LAYOUT_INTERFACES},
      {"iterator_size", &QvdLayoutFigures::iterator_size, QVD_LAYOUT_INTERFACES},
      {"ansi_guts_size", &QvdLayoutFigures::ansi_guts_size, QVD_LAYOUT_INTERFACES},
      {"wchar_size", &QvdLayoutFigures::wchar_size, QVD_LAYOUT_STRINGS},
      {"astring_size", &QvdLayoutFigures::astring_size, QVD_LAYOUT_STRINGS},
      {"table_size", &QvdLayoutFigures::table_size, QVD_LAYOUT_TABLE},
      {"table_rows_offset", &QvdLayoutFigures::table_rows_offset, QVD_LAYOUT_TABLE},
      {"table_columns_offset", &QvdLayoutFigures::table_columns_offset, QVD_LAYOUT_TABLE},
      {"version", &QvdLayoutFigures::version, QVD_LAYOUT_FIGURES},
      {"struct_size", &QvdLayoutFigures::struct_size, QVD_LAYOUT_FIGURES},
  };
  // Every field of the figures has its case (the struct is all uint32_t),
  // the slot indexes below.
  ASSERT_EQ(sizeof cases / sizeof cases[0] + QVD_LAYOUT_SLOT_COUNT,
            sizeof(QvdLayoutFigures) / sizeof(std::uint32_t));
  for (std::uint32_t slot = 0; slot < QVD_LAYOUT_SLOT_COUNT; ++slot) {
    QvdLayoutFigures figures = QvdModuleLayoutFigures();
    figures.slot_index[slot] += 1u;
    EXPECT_EQ(QvdCheckLayout(&figures), QVD_LAYOUT_SLOTS) << "slot index " << slot;
  }
  for (const Case& c : cases) {
    QvdLayoutFigures figures = QvdModuleLayoutFigures();
    // A smaller struct_size is refused; one step down is the interesting
    // direction for it, one step up for everything else.
    figures.*c.member = c.member == &QvdLayoutFigures::struct_size ? figures.*c.member - 1u
                                                                    : figures.*c.member + 1u;
    EXPECT_EQ(QvdCheckLayout(&figures), c.bit) << c.field;
  }
}

TEST(ConformanceTest, SeveralWrongGroupsAreAllReported) {
  QvdLayoutFigures figures = QvdModuleLayoutFigures();
  figures.vardata_payload_offset = 4;  // packed to 4 bytes
  figures.table_columns_offset = 12;
  figures.guids_digest ^= 1u;
  EXPECT_EQ(QvdCheckLayout(&figures), QVD_LAYOUT_VARDATA | QVD_LAYOUT_TABLE | QVD_LAYOUT_GUIDS);
}

TEST(ConformanceTest, MissingOrForeignFiguresAreRefused) {
  EXPECT_EQ(QvdCheckLayout(nullptr), QVD_LAYOUT_FIGURES);
  // Another version's figures are refused whatever the rest says.
  QvdLayoutFigures figures = QvdModuleLayoutFigures();
  figures.version = QVD_LAYOUT_VERSION + 1u;
  figures.vardata_size = 12;
  EXPECT_EQ(QvdCheckLayout(&figures), QVD_LAYOUT_FIGURES);
  // A longer struct of this version (fields added at the end) is read as far
  // as this library knows it.
  struct Longer {
    QvdLayoutFigures figures;
    std::uint32_t extra;
  } longer{QvdModuleLayoutFigures(), 7u};
  longer.figures.struct_size = sizeof longer;
  EXPECT_EQ(QvdCheckLayout(&longer.figures), 0u);
}

}  // namespace
