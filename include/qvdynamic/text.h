// PROVISIONAL (containers branch only): replaced by the text branch.
#ifndef QVDYNAMIC_TEXT_H
#define QVDYNAMIC_TEXT_H
#include <cstdint>
#include "qvdynamic/export.h"
QVD_EXTERN_C_BEGIN
QVD_API std::int32_t RenderDouble(double value, std::int32_t code, char* buffer, std::uint32_t size);
QVD_EXTERN_C_END
#endif
