// The nodes of one dictionary's tree, carved from blocks of the library's
// heap: one allocation per block instead of one per entry, no heap header
// per node, and a dictionary's nodes near each other in memory, which its
// walks and its destruction visit. A freed node waits on a list for the next
// one; the blocks go back to the heap when the pool is emptied or goes.
#ifndef QVDYNAMIC_DICTIONARY_NODE_POOL_H
#define QVDYNAMIC_DICTIONARY_NODE_POOL_H

#include <cstddef>
#include <cstdint>
#include <new>

#include "runtime/alloc.h"

namespace qvd {

class NodePool {
 public:
  // Blocks double from one node, for the many small dictionaries, to
  // kMaxBlockNodes, for the large ones.
  static constexpr std::size_t kFirstBlockNodes = 1;
  static constexpr std::size_t kMaxBlockNodes = 256;

  NodePool() = default;
  NodePool(const NodePool&) = delete;
  NodePool& operator=(const NodePool&) = delete;
  ~NodePool() { Release(); }

  // Whether nodes of `size` bytes and `alignment` come from this pool: the
  // first such question fixes the size, and later ones answer for it alone.
  bool Serves(std::size_t size, std::size_t alignment) noexcept {
    if (alignment > alignof(std::max_align_t) || size == 0) return false;
    if (size_ == 0) size_ = (size + alignment - 1) / alignment * alignment;
    return size_ >= size && size_ - size < alignment;
  }
  // A place for one node, or null without memory.
  void* Take() noexcept {
    if (free_ != nullptr) {
      FreeNode* node = free_;
      free_ = node->next;
      ++in_use_;
      return node;
    }
    if (next_ == end_ && !Grow()) return nullptr;
    void* node = next_;
    next_ += size_;
    ++in_use_;
    return node;
  }
  // Puts back a node that Take gave.
  void Give(void* node) noexcept {
    auto* freed = ::new (node) FreeNode;
    freed->next = free_;
    free_ = freed;
    --in_use_;
  }
  // Gives every block back when no node is in use, so that a dictionary
  // emptied keeps no memory for the entries it had.
  void ReleaseIfUnused() noexcept {
    if (in_use_ == 0) Release();
  }

 private:
  void Release() noexcept {
    while (blocks_ != nullptr) {
      Block* next = blocks_->next;
      Deallocate(blocks_);
      blocks_ = next;
    }
    free_ = nullptr;
    next_ = end_ = nullptr;
    block_nodes_ = 0;
  }

  struct alignas(std::max_align_t) Block {
    Block* next;
  };
  struct FreeNode {
    FreeNode* next;
  };
  bool Grow() noexcept {
    std::size_t nodes = block_nodes_ == 0 ? kFirstBlockNodes : block_nodes_ * 2;
    if (nodes > kMaxBlockNodes) nodes = kMaxBlockNodes;
    if (size_ < sizeof(FreeNode) || size_ > (static_cast<std::size_t>(-1) - sizeof(Block)) / nodes) {
      return false;
    }
    void* memory = Allocate(sizeof(Block) + nodes * size_);
    if (memory == nullptr) return false;
    auto* block = ::new (memory) Block{blocks_};
    blocks_ = block;
    next_ = reinterpret_cast<unsigned char*>(block) + sizeof(Block);
    end_ = next_ + nodes * size_;
    block_nodes_ = nodes;
    return true;
  }

  FreeNode* free_ = nullptr;
  Block* blocks_ = nullptr;
  unsigned char* next_ = nullptr;  // the first never-used node of the newest block
  unsigned char* end_ = nullptr;
  std::size_t size_ = 0;  // of every node, rounded up to its alignment
  std::size_t block_nodes_ = 0;
  std::size_t in_use_ = 0;  // nodes taken and not given back
};

// A standard allocator whose single nodes come from a NodePool, and larger
// requests from the library's heap. Raises std::bad_alloc without memory, as
// LibraryAllocator does.
template <class T>
struct PoolAllocator {
  using value_type = T;
  explicit PoolAllocator(NodePool* pool) noexcept : pool(pool) {}
  template <class U>
  PoolAllocator(const PoolAllocator<U>& other) noexcept : pool(other.pool) {}

  T* allocate(std::size_t count) {
    if (count == 1 && pool->Serves(sizeof(T), alignof(T))) {
      void* node = pool->Take();
      if (node == nullptr) throw std::bad_alloc();
      return static_cast<T*>(node);
    }
    return LibraryAllocator<T>().allocate(count);
  }
  void deallocate(T* block, std::size_t count) noexcept {
    if (count == 1 && pool->Serves(sizeof(T), alignof(T))) {
      pool->Give(block);
    } else {
      LibraryAllocator<T>().deallocate(block, count);
    }
  }
  template <class U>
  bool operator==(const PoolAllocator<U>& other) const noexcept {
    return pool == other.pool;
  }
  template <class U>
  bool operator!=(const PoolAllocator<U>& other) const noexcept {
    return pool != other.pool;
  }

  NodePool* pool;
};

}  // namespace qvd

#endif  // QVDYNAMIC_DICTIONARY_NODE_POOL_H
