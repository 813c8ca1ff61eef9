#include "storage/html_parse.h"

#include <csetjmp>
#include <cstdlib>

#include <gumbo.h>
#include <time.h>

namespace vqtts {
namespace {

double ThreadSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

constexpr std::size_t kMaxInputBytes = std::size_t{1} << 30;

}  // namespace

// Every block Gumbo asks for, linked so that a parse can be dropped at any point: a parse that
// runs past its budget is left by a jump out of the allocator, and its blocks are freed here
// rather than by Gumbo. Freeing the whole tree this way also avoids Gumbo's recursive free,
// which a deeply nested document would take past the end of the stack.
class THtmlArena {
 public:
  THtmlArena() { m_head.prev = m_head.next = &m_head; }
  ~THtmlArena() { FreeAll(); }
  THtmlArena(const THtmlArena&) = delete;
  THtmlArena& operator=(const THtmlArena&) = delete;

  void Start(std::size_t budgetBytes, double budgetSeconds) {
    FreeAll();
    OutOfMemory = false;
    m_budgetBytes = budgetBytes;
    m_deadline = ThreadSeconds() + budgetSeconds;
    m_calls = 0;
  }

  // Never returns null: over the budget, or without memory, it leaves the parse.
  void* Allocate(std::size_t size) {
    if ((++m_calls & 1023u) == 0 && ThreadSeconds() > m_deadline) std::longjmp(Escape, 1);
    if (size > m_budgetBytes - m_used) std::longjmp(Escape, 1);
    auto* block = static_cast<Header*>(std::malloc(sizeof(Header) + size));
    if (block == nullptr) {
      OutOfMemory = true;
      std::longjmp(Escape, 1);
    }
    block->size = size;
    block->prev = &m_head;
    block->next = m_head.next;
    m_head.next->prev = block;
    m_head.next = block;
    m_used += size;
    return block + 1;
  }

  void Free(void* pointer) {
    if (pointer == nullptr) return;
    Header* block = static_cast<Header*>(pointer) - 1;
    block->prev->next = block->next;
    block->next->prev = block->prev;
    m_used -= block->size;
    std::free(block);
  }

  void FreeAll() {
    for (Header* block = m_head.next; block != &m_head;) {
      Header* next = block->next;
      std::free(block);
      block = next;
    }
    m_head.prev = m_head.next = &m_head;
    m_used = 0;
  }

  std::jmp_buf Escape;
  bool OutOfMemory = false;  // the parse was left because malloc failed

 private:
  // Two pointers and a size: 32 bytes with the padding, so blocks keep malloc's alignment.
  struct alignas(16) Header {
    Header* prev;
    Header* next;
    std::size_t size;
  };

  Header m_head{};
  std::size_t m_used = 0;
  std::size_t m_budgetBytes = 0;
  double m_deadline = 0;
  unsigned m_calls = 0;
};

namespace {

void* ArenaAllocate(void* arena, std::size_t size);
void ArenaFree(void* arena, void* pointer);

// Kept apart so that the frame the allocator jumps back to holds nothing with a destructor.
const GumboOutput* ParseOrLeave(const GumboOptions* options, std::string_view utf8,
                                std::jmp_buf& escape) {
  if (setjmp(escape) != 0) return nullptr;
  return gumbo_parse_with_options(options, utf8.data(), utf8.size());
}

}  // namespace

THtmlParse::THtmlParse() : m_arena(std::make_unique<THtmlArena>()) {}

THtmlParse::~THtmlParse() = default;

HtmlParseStatus THtmlParse::Parse(std::string_view utf8, const HtmlParseLimits_Struct& limits) {
  m_output = nullptr;
  m_arena->FreeAll();
  if (utf8.size() > kMaxInputBytes) return HtmlParseStatus::TooLarge;
  m_arena->Start(
      limits.FixedBytes + limits.BytesPerInputByte * utf8.size(),
      limits.FixedSeconds + limits.SecondsPerMiB * static_cast<double>(utf8.size()) / (1 << 20));
  GumboOptions options = kGumboDefaultOptions;
  options.allocator = &ArenaAllocate;
  options.deallocator = &ArenaFree;
  options.userdata = m_arena.get();
  options.max_errors = 0;  // the parse errors are of no use here, and cost memory
  options.fragment_context = GUMBO_TAG_DIV;
  options.fragment_namespace = GUMBO_NAMESPACE_HTML;
  m_output = ParseOrLeave(&options, utf8, m_arena->Escape);
  if (m_output == nullptr) {
    m_arena->FreeAll();
    return m_arena->OutOfMemory ? HtmlParseStatus::OutOfMemory : HtmlParseStatus::TooComplex;
  }
  return HtmlParseStatus::Parsed;
}

namespace {

void* ArenaAllocate(void* arena, std::size_t size) {
  return static_cast<THtmlArena*>(arena)->Allocate(size);
}

void ArenaFree(void* arena, void* pointer) { static_cast<THtmlArena*>(arena)->Free(pointer); }

}  // namespace

}  // namespace vqtts
