// The fast Fourier transform, in place, for spectra of the audio the unit hears.
#pragma once

#include <complex>
#include <vector>

namespace pc::tu {

// data.size() must be a power of two.
void fft(std::vector<std::complex<double>>& data);

}  // namespace pc::tu
