#pragma once

#include <string>
#include <vector>

// Runs the sox sound tool as an independent reference: the input bytes go to
// a raw file read with inputFormat (e.g. {"-t", "raw", "-e", "mu-law", ...});
// an inputFormat of {"-n"} reads nothing (for "synth"). The output is written
// with outputFormat, then effects follow. No dither is applied. False, with
// the reason in *error, when sox is missing or fails.
bool RunSox(const std::vector<std::string>& inputFormat, const std::string& input,
            const std::vector<std::string>& outputFormat, const std::vector<std::string>& effects,
            std::string* output, std::string* error);

// The raw formats used with it: 8 kHz mono, 16-bit signed or 8-bit mu-law.
std::vector<std::string> SoxLinear();
std::vector<std::string> SoxMuLaw();
