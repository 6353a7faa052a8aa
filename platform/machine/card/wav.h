// A small RIFF/WAVE writer and reader for PCM of 16, 24 or 32 bits.
#pragma once
#include <optional>
#include <string>

#include "capture.h"

namespace machine::card {

// Writes the capture's samples at the given width (16, 24 or 32). False on a bad width or when
// the file cannot be written.
bool WriteWav(const std::string &path, const PcmCapture &pcm, unsigned bits);

// Reads a PCM WAVE file of 16, 24 or 32 bits into left-justified 32-bit samples (container_bits
// holds the file's width). Empty on any malformed or unsupported file.
std::optional<PcmCapture> ReadWav(const std::string &path);

}  // namespace machine::card
