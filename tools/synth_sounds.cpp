// Synthesises the game's two sound effects as 16-bit mono 44.1 kHz WAV files.
//
//   zq_synth_sounds click  OUT.wav   a short, crisp UI tap (about 60 ms)
//   zq_synth_sounds cheers OUT.wav   a crowd cheering: voices, claps and whistles (5.5 s)
//
// The output depends only on the fixed seed, so every build bakes the same sounds. The
// random source is our own (not <random>'s distributions, whose results differ between
// standard libraries). Diagnostics go to stderr; nothing is written to stdout.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kRate = 44100;
constexpr double kPi = 3.14159265358979323846;

// SplitMix64: tiny, well distributed and identical everywhere.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1).
  double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
  double range(double lo, double hi) { return lo + (hi - lo) * uniform(); }
  // Uniform in [-1, 1).
  double noise() { return 2.0 * uniform() - 1.0; }

 private:
  uint64_t state_;
};

// Biquad band-pass (constant 0 dB peak gain), direct form I.
class BandPass {
 public:
  void set(double freq, double q) {
    freq = std::clamp(freq, 20.0, kRate * 0.45);
    const double w = 2.0 * kPi * freq / kRate;
    const double alpha = std::sin(w) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    b0_ = alpha / a0;
    b2_ = -alpha / a0;
    a1_ = -2.0 * std::cos(w) / a0;
    a2_ = (1.0 - alpha) / a0;
  }
  double process(double x) {
    const double y = b0_ * x + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
    x2_ = x1_;
    x1_ = x;
    y2_ = y1_;
    y1_ = y;
    return y;
  }

 private:
  double b0_ = 0, b2_ = 0, a1_ = 0, a2_ = 0;
  double x1_ = 0, x2_ = 0, y1_ = 0, y2_ = 0;
};

// One-pole high-pass, used to take away rumble and DC.
class HighPass {
 public:
  explicit HighPass(double freq) : k_(std::exp(-2.0 * kPi * freq / kRate)) {}
  double process(double x) {
    const double y = k_ * (y1_ + x - x1_);
    x1_ = x;
    y1_ = y;
    return y;
  }

 private:
  double k_;
  double x1_ = 0, y1_ = 0;
};

double smoothstep(double edge0, double edge1, double x) {
  const double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

// Polynomial band-limited step, to keep the sawtooth free of harsh aliasing.
double polyBlep(double t, double dt) {
  if (t < dt) {
    t /= dt;
    return t + t - t * t - 1.0;
  }
  if (t > 1.0 - dt) {
    t = (t - 1.0) / dt;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

void normalise(std::vector<double>& s, double peak) {
  double m = 0.0;
  for (double v : s) m = std::max(m, std::abs(v));
  if (m <= 0.0) return;
  for (double& v : s) v *= peak / m;
}

bool writeWav(const std::string& path, const std::vector<double>& samples) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) {
    std::fprintf(stderr, "synth_sounds: cannot write %s\n", path.c_str());
    return false;
  }
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  auto put32 = [&](uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16),
                                static_cast<unsigned char>(v >> 24)};
    std::fwrite(b, 1, 4, f);
  };
  auto put16 = [&](uint16_t v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    std::fwrite(b, 1, 2, f);
  };
  std::fwrite("RIFF", 1, 4, f);
  put32(36 + dataBytes);
  std::fwrite("WAVEfmt ", 1, 8, f);
  put32(16);
  put16(1);  // PCM
  put16(1);  // mono
  put32(kRate);
  put32(kRate * 2);
  put16(2);
  put16(16);
  std::fwrite("data", 1, 4, f);
  put32(dataBytes);
  for (double v : samples) {
    const double c = std::clamp(v, -1.0, 1.0);
    put16(static_cast<uint16_t>(static_cast<int16_t>(std::lround(c * 32767.0))));
  }
  const bool ok = std::fclose(f) == 0;
  if (!ok) std::fprintf(stderr, "synth_sounds: error writing %s\n", path.c_str());
  return ok;
}

// ---------------------------------------------------------------------------------------
// Click: a bright, quickly falling "tick" over a tiny noise transient and a soft body.

std::vector<double> synthClick(Rng& rng) {
  const int n = kRate * 60 / 1000;
  std::vector<double> out(n);
  BandPass air;
  air.set(5500.0, 1.2);
  double phase = 0.0, bodyPhase = 0.0;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double f = 1300.0 + 1500.0 * std::exp(-t / 0.004);
    phase += 2.0 * kPi * f / kRate;
    bodyPhase += 2.0 * kPi * 190.0 / kRate;
    const double attack = smoothstep(0.0, 0.0008, t);
    const double tone = std::sin(phase) * std::exp(-t / 0.0075);
    const double body = 0.35 * std::sin(bodyPhase) * std::exp(-t / 0.012);
    const double snap = 0.9 * air.process(rng.noise()) * std::exp(-t / 0.0016);
    const double fadeOut = 1.0 - smoothstep(0.050, 0.060, t);
    out[i] = attack * fadeOut * (tone + body + snap);
  }
  normalise(out, 0.7);
  return out;
}

// ---------------------------------------------------------------------------------------
// Cheers.

constexpr double kCheerSeconds = 5.5;

// Overall loudness of the crowd over time: a quick swell, a held roar, a long tail.
double crowdEnvelope(double t) {
  const double rise = smoothstep(0.0, 0.7, t);
  const double fall = t < 2.8 ? 1.0 : std::exp(-(t - 2.8) / 1.2);
  const double end = 1.0 - smoothstep(kCheerSeconds - 0.4, kCheerSeconds, t);
  return rise * fall * end;
}

struct Vowel {
  double f1, f2, f3;
};
// "ah", "oo", "eh", "ee", "oh": rough adult male formants.
constexpr std::array<Vowel, 5> kVowels = {
    {{760, 1150, 2600}, {330, 800, 2400}, {560, 1750, 2500}, {300, 2250, 2950}, {480, 880, 2500}}};

// One cheering voice: a glottal sawtooth with a whoop-shaped pitch contour, breath noise and
// three formants that glide from one vowel to another ("yeah!", "woo!", "hey!").
void addShout(std::vector<double>& mix, Rng& rng, double start, double length, double pitch,
              double formantScale, double gain) {
  const Vowel a = kVowels[rng.next() % kVowels.size()];
  const Vowel b = kVowels[rng.next() % kVowels.size()];
  const double glide = rng.range(0.08, 0.35);  // how soon the vowel settles
  const double attack = rng.range(0.04, 0.12);
  const double release = rng.range(0.15, 0.45);
  const double peakAt = rng.range(0.12, 0.35);  // where the pitch whoops to its top
  const double lift = rng.range(1.25, 1.7);
  const double vibRate = rng.range(4.5, 6.5);
  const double vibDepth = rng.range(0.01, 0.035);
  const double breath = rng.range(0.08, 0.25);
  BandPass f1, f2, f3;
  double phase = rng.uniform();
  double drift = 0.0;
  const int first = static_cast<int>(start * kRate);
  const int count = static_cast<int>(length * kRate);
  for (int i = 0; i < count && first + i < static_cast<int>(mix.size()); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double u = t / length;
    if (i % 32 == 0) {
      const double m = smoothstep(0.0, glide, u);
      f1.set(formantScale * (a.f1 + (b.f1 - a.f1) * m), 5.0);
      f2.set(formantScale * (a.f2 + (b.f2 - a.f2) * m), 9.0);
      f3.set(formantScale * (a.f3 + (b.f3 - a.f3) * m), 12.0);
      drift = 0.995 * drift + 0.004 * rng.noise();
    }
    const double contour = u < peakAt ? 1.0 + (lift - 1.0) * smoothstep(0.0, peakAt, u)
                                      : lift - (lift - 1.0) * 0.6 * smoothstep(peakAt, 1.0, u);
    const double f0 =
        pitch * contour * (1.0 + vibDepth * std::sin(2.0 * kPi * vibRate * t) + drift);
    const double dt = f0 / kRate;
    phase += dt;
    if (phase >= 1.0) phase -= 1.0;
    const double saw = 2.0 * phase - 1.0 - polyBlep(phase, dt);
    const double src = saw + breath * rng.noise();
    const double voiced = f1.process(src) + 1.3 * f2.process(src) + 0.9 * f3.process(src);
    const double env = smoothstep(0.0, attack, t) * (1.0 - smoothstep(length - release, length, t));
    mix[first + i] += gain * env * voiced;
  }
}

// One handclap: a few very short noise bursts through a band-pass, then a quick decay.
std::vector<double> makeClap(Rng& rng) {
  const int n = kRate * 70 / 1000;
  std::vector<double> clap(n);
  BandPass bp;
  bp.set(rng.range(900.0, 2200.0), rng.range(1.2, 2.2));
  const double decay = rng.range(0.006, 0.014);
  const double burst2 = rng.range(0.0025, 0.0045);
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    double env = std::exp(-t / decay);
    if (t < burst2) env *= 0.6 + 0.4 * std::cos(2.0 * kPi * t / burst2);
    clap[i] = bp.process(rng.noise()) * env;
  }
  normalise(clap, 1.0);
  return clap;
}

void addClapper(std::vector<double>& mix, Rng& rng, double gain) {
  const std::vector<double> clap = makeClap(rng);
  const double rate = rng.range(3.6, 5.6);
  double t = rng.range(0.15, 1.0);
  const double stop = rng.range(3.2, 5.0);
  while (t < stop) {
    const double level = gain * crowdEnvelope(t) * rng.range(0.7, 1.0);
    const int first = static_cast<int>(t * kRate);
    for (size_t i = 0; i < clap.size() && first + i < mix.size(); ++i) {
      mix[first + i] += level * clap[i];
    }
    t += (1.0 / rate) * rng.range(0.9, 1.1);
  }
}

// A whistle: a near-sine with breath, gliding along the given pitch points (Hz at 0..1).
void addWhistle(std::vector<double>& mix, Rng& rng, double start, double length,
                const std::vector<double>& pitchPoints, double gain) {
  BandPass breathBand;
  double phase = 0.0;
  const int first = static_cast<int>(start * kRate);
  const int count = static_cast<int>(length * kRate);
  for (int i = 0; i < count && first + i < static_cast<int>(mix.size()); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double u = t / length * static_cast<double>(pitchPoints.size() - 1);
    const size_t k = std::min(static_cast<size_t>(u), pitchPoints.size() - 2);
    const double m = smoothstep(0.0, 1.0, u - static_cast<double>(k));
    const double f = pitchPoints[k] + (pitchPoints[k + 1] - pitchPoints[k]) * m;
    const double f0 = f * (1.0 + 0.006 * std::sin(2.0 * kPi * 6.0 * t));
    phase += 2.0 * kPi * f0 / kRate;
    if (i % 64 == 0) breathBand.set(f0, 8.0);
    const double tone = std::sin(phase) + 0.08 * std::sin(2.0 * phase);
    const double air = 0.35 * breathBand.process(rng.noise());
    const double env = smoothstep(0.0, 0.03, t) * (1.0 - smoothstep(length - 0.06, length, t));
    mix[first + i] += gain * env * (tone + air);
  }
}

// A small room: four damped combs into two all-passes.
std::vector<double> reverb(const std::vector<double>& dry, double wet) {
  const std::array<int, 4> combLen = {1557, 1617, 1491, 1422};
  const std::array<int, 2> apLen = {225, 556};
  std::array<std::vector<double>, 4> comb;
  std::array<size_t, 4> ci{};
  std::array<double, 4> lp{};
  for (size_t k = 0; k < comb.size(); ++k) comb[k].assign(combLen[k], 0.0);
  std::array<std::vector<double>, 2> ap;
  std::array<size_t, 2> ai{};
  for (size_t k = 0; k < ap.size(); ++k) ap[k].assign(apLen[k], 0.0);
  std::vector<double> out(dry.size());
  for (size_t i = 0; i < dry.size(); ++i) {
    double acc = 0.0;
    for (size_t k = 0; k < comb.size(); ++k) {
      const double y = comb[k][ci[k]];
      lp[k] = 0.7 * y + 0.3 * lp[k];
      comb[k][ci[k]] = dry[i] * 0.25 + lp[k] * 0.80;
      ci[k] = (ci[k] + 1) % comb[k].size();
      acc += y;
    }
    for (size_t k = 0; k < ap.size(); ++k) {
      const double b = ap[k][ai[k]];
      ap[k][ai[k]] = acc + b * 0.5;
      acc = b - acc * 0.5;
      ai[k] = (ai[k] + 1) % ap[k].size();
    }
    out[i] = dry[i] + wet * acc;
  }
  return out;
}

std::vector<double> synthCheers(Rng& rng) {
  const size_t n = static_cast<size_t>(kCheerSeconds * kRate);
  std::vector<double> voices(n, 0.0), claps(n, 0.0), whistles(n, 0.0), bed(n, 0.0);

  // Many voices, each shouting a few times; new shouts get rarer as the cheer dies down.
  for (int v = 0; v < 56; ++v) {
    const double kind = rng.uniform();
    double pitch, formants;
    if (kind < 0.45) {
      pitch = rng.range(105.0, 165.0);
      formants = rng.range(0.95, 1.05);
    } else if (kind < 0.9) {
      pitch = rng.range(190.0, 290.0);
      formants = rng.range(1.12, 1.22);
    } else {
      pitch = rng.range(280.0, 380.0);
      formants = rng.range(1.25, 1.35);
    }
    double t = rng.range(0.0, 0.6) * rng.uniform();
    while (t < kCheerSeconds - 0.5) {
      const double length = rng.range(0.6, 1.8);
      const double gain = rng.range(0.5, 1.0) * (0.25 + 0.75 * crowdEnvelope(t + 0.2));
      addShout(voices, rng, t, length, pitch, formants, gain);
      t += length + rng.range(0.05, 0.6) + 2.0 * smoothstep(2.0, 4.0, t) * rng.uniform();
    }
  }
  // Two voices that stand out: a high "woo-hoo!" early and a late "yeah!".
  addShout(voices, rng, 0.35, 1.3, 330.0, 1.25, 2.4);
  addShout(voices, rng, 1.9, 1.1, 150.0, 1.0, 2.0);

  for (int c = 0; c < 34; ++c) addClapper(claps, rng, rng.range(0.5, 1.0));

  // A wolf whistle and a long two-finger whistle.
  addWhistle(whistles, rng, 0.55, 0.28, {1500.0, 2900.0}, 1.0);
  addWhistle(whistles, rng, 0.95, 0.55, {1300.0, 2800.0, 1500.0}, 1.0);
  addWhistle(whistles, rng, 1.7, 0.8, {2600.0, 2950.0, 2900.0, 2500.0}, 0.7);

  // A dense roar underneath: noise through voice-like bands, gently wavering.
  {
    std::array<BandPass, 3> bands;
    bands[0].set(550.0, 1.4);
    bands[1].set(1300.0, 1.6);
    bands[2].set(2600.0, 2.0);
    double wobble = 0.0;
    for (size_t i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / kRate;
      if (i % 256 == 0) wobble = 0.97 * wobble + 0.06 * rng.noise();
      const double x = rng.noise();
      const double y = bands[0].process(x) + 0.7 * bands[1].process(x) + 0.3 * bands[2].process(x);
      bed[i] = (1.0 + wobble) * crowdEnvelope(t) * y;
    }
  }

  normalise(voices, 1.0);
  normalise(claps, 1.0);
  normalise(whistles, 1.0);
  normalise(bed, 1.0);
  std::vector<double> mix(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / kRate;
    mix[i] =
        crowdEnvelope(t) * 0.9 * voices[i] + 0.55 * claps[i] + 0.32 * whistles[i] + 0.35 * bed[i];
  }
  mix = reverb(mix, 0.35);
  HighPass hp(90.0);
  for (double& v : mix) v = std::tanh(1.3 * hp.process(v));
  normalise(mix, 0.89);
  // Make sure the very last samples are silent: a 20 ms ramp down to zero.
  constexpr size_t kTail = kRate / 50;
  for (size_t i = n - kTail; i < n; ++i) {
    mix[i] *= static_cast<double>(n - i) / static_cast<double>(kTail);
  }
  return mix;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "click") != 0 && std::strcmp(argv[1], "cheers") != 0)) {
    std::fprintf(stderr, "usage: %s click|cheers OUT.wav\n", argc > 0 ? argv[0] : "synth_sounds");
    return 2;
  }
  const bool click = std::strcmp(argv[1], "click") == 0;
  Rng rng(click ? 0x5EEDC11Cull : 0xC4EE25ull);
  const std::vector<double> samples = click ? synthClick(rng) : synthCheers(rng);
  return writeWav(argv[2], samples) ? 0 : 1;
}
