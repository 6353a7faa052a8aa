// klevra-aec: runs the capture path's echo canceller over a raw capture file
// (interleaved 16-bit little-endian stereo at 48 kHz: the far-end reference in
// channel 0, the microphone in channel 1) in 10 ms blocks, with a filter of
// TAPS taps at 16 kHz and the given option bits, and writes the processed
// blocks. Prints how many times real time the processing ran, by the processor
// time it used (file input and output not timed), for side-by-side runs with
// other cancellers.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "echo_canceller.h"

namespace {

double ProcessorSeconds() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 5) {
    std::fprintf(stderr,
                 "usage: klevra-aec TAPS OPTIONS INPUT.raw OUTPUT.raw\n");
    return 2;
  }
  const ULONG taps = ULONG(std::strtoul(argv[1], nullptr, 0));
  const ULONG options = ULONG(std::strtoul(argv[2], nullptr, 0));
  if (taps == 0 || taps > kAecMaxTaps) {
    std::fprintf(stderr, "taps: 1 to %u\n", unsigned(kAecMaxTaps));
    return 2;
  }
  FILE *in = std::fopen(argv[3], "rb");
  if (in == nullptr) {
    std::perror(argv[3]);
    return 1;
  }
  std::vector<SHORT> samples;
  SHORT chunk[4096];
  for (size_t got; (got = std::fread(chunk, sizeof(SHORT), 4096, in)) > 0;)
    samples.insert(samples.end(), chunk, chunk + got);
  std::fclose(in);

  auto canceller = std::make_unique<CEchoCanceller>();
  std::memset(canceller.get(), 0, sizeof(CEchoCanceller));
  if (CEchoCanceller::Allocate(canceller.get()) != 0) {
    std::fprintf(stderr, "out of memory\n");
    CEchoCanceller::Free(canceller.get());
    return 1;
  }
  // (2 DelayMargin + EchoTail) x 16 taps.
  const float echoTail =
      float(taps) / 16.0f - 2.0f * kAecRecordDefaults.DelayMargin;
  if (CEchoCanceller::Configure(canceller.get(), 48000, 0.0f,
                                kAecRecordDefaults.DelayMargin, echoTail,
                                kAecRecordDefaults.LagSpan,
                                kAecRecordDefaults.CorrWindow, options) != 0) {
    std::fprintf(stderr, "taps out of range for the default delay margin\n");
    CEchoCanceller::Free(canceller.get());
    return 2;
  }
  constexpr ULONG kBlock = 480;
  const size_t frames = samples.size() / 2 / kBlock * kBlock;
  const double start = ProcessorSeconds();
  for (size_t f = 0; f < frames; f += kBlock)
    CEchoCanceller::Process(canceller.get(), &samples[2 * f], kBlock, 0);
  const double elapsed = ProcessorSeconds() - start;
  CEchoCanceller::Free(canceller.get());

  FILE *out = std::fopen(argv[4], "wb");
  if (out == nullptr || std::fwrite(samples.data(), sizeof(SHORT), 2 * frames,
                                    out) != 2 * frames) {
    std::perror(argv[4]);
    return 1;
  }
  std::fclose(out);
  std::printf("%.1f\n", double(frames) / 48000.0 / elapsed);
  return 0;
}
