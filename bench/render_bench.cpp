// The terminal renderer: time and bytes for a whole repaint, a page scrolled by one
// line, one changed cell and an unchanged screen.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/screen_render.h"

namespace {

// Measures renderFrame on generated pages: fillPage writes numbered lines into a cell array, Setup
// holds the arrays, the renderer and its output buffer, and each benchmark feeds frames to that
// one renderer. The incremental tests first draw a page untimed, so that the timed frames have a
// known predecessor.
void fillPage(ScreenCell* mem, int rows, int firstLine) {
  for (int y = 0; y < rows; y++) {
    char line[81];
    snprintf(line, sizeof line,
             "%05d The quick brown fox jumps over the lazy dog. \xC9\xCD\xBB \xB0\xB1\xB2 caf\x82 %05d", firstLine + y,
             (firstLine + y) * 7);
    size_t n = strlen(line);
    for (int x = 0; x < 80; x++) {
      // The text is 69 characters long while the numbers keep to five digits, so columns 69 to 79
      // are filled with blanks. The first and last rows get their own attribute, as do the six
      // columns of the line number.
      mem[y * 80 + x] = cp437Cell(uint8_t(size_t(x) < n ? line[x] : ' '),
                                  y == 0 || y == rows - 1 ? 0x30 : uint8_t(x < 6 ? 0x1E : 0x1F));
    }
  }
}

struct Setup {
  TermRender r;
  std::vector<ScreenCell> a, b;
  std::vector<char> out;
  // 4000 cells are 80 columns by 50 rows, the largest page used; a 25-row test touches only the
  // first 2000.
  Setup() : a(4000), b(4000), out(kRenderBufferSize) { renderInit(&r, GLYPHS_UTF8, 80, 50); }
};

void BM_FullRepaint(benchmark::State& state) {
  Setup s;
  int rows = int(state.range(0));
  fillPage(s.a.data(), rows, 1);
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = renderFrame(&s.r, s.a.data(), rows, 1, 1, false, true, s.out.data());
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_FullRepaint)->Arg(25)->Arg(50);

void BM_ScrollOneLine(benchmark::State& state) {
  Setup s;
  int rows = int(state.range(0));
  fillPage(s.a.data(), rows, 1);
  fillPage(s.b.data(), rows, 2);
  renderFrame(&s.r, s.a.data(), rows, 1, 1, false, true, s.out.data());
  size_t bytes = 0, frames = 0;
  for (auto _ : state) {
    // Frame 0 shows b, frame 1 goes back to a, so the scroll alternates in direction and the byte
    // count is the mean of both.
    bytes += renderFrame(&s.r, (frames & 1) ? s.a.data() : s.b.data(), rows, 1, 1, false, false, s.out.data());
    frames++;
  }
  state.counters["bytes"] = double(bytes) / double(frames);
}
BENCHMARK(BM_ScrollOneLine)->Arg(25)->Arg(50);

void BM_OneCell(benchmark::State& state) {
  Setup s;
  fillPage(s.a.data(), 25, 1);
  renderFrame(&s.r, s.a.data(), 25, 1, 1, false, true, s.out.data());
  size_t bytes = 0, frames = 0;
  for (auto _ : state) {
    // Row 12, column 40, counted from zero. Flipping the lowest bit switches between two
    // characters, so each frame differs from the one before.
    s.a[12 * 80 + 40].ch ^= 1;
    bytes += renderFrame(&s.r, s.a.data(), 25, 1, 1, false, false, s.out.data());
    frames++;
  }
  state.counters["bytes"] = double(bytes) / double(frames);
}
BENCHMARK(BM_OneCell);

void BM_Unchanged(benchmark::State& state) {
  Setup s;
  fillPage(s.a.data(), 50, 1);
  renderFrame(&s.r, s.a.data(), 50, 1, 1, false, true, s.out.data());
  size_t bytes = 0;
  for (auto _ : state) {
    bytes = renderFrame(&s.r, s.a.data(), 50, 1, 1, false, false, s.out.data());
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_Unchanged);

}  // namespace

BENCHMARK_MAIN();
