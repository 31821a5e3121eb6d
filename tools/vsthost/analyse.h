// Quick measurements of a rendered file for people at a terminal: level and
// pitch of each channel.
#pragma once

#include <string>
#include <vector>

#include "tools/vsthost/wav.h"

namespace mv::host {

struct ChannelAnalysis {
  double peak_db = 0;    // dBFS; -inf for silence
  double rms_db = 0;     // dBFS
  double pitch_hz = 0;   // from rising zero crossings; 0 when not periodic
  double dc = 0;         // mean value
};

// Skips the first skip_seconds (onsets) of each channel.
std::vector<ChannelAnalysis> analyse(const WavData& data, double skip_seconds = 0.05);

}  // namespace mv::host
