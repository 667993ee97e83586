/*
 * Implements AudioSystem on PortAudio. Each object initializes the library when made and
 * terminates it when destroyed, and every query returns nothing unless that initialization
 * succeeded. Devices come only from the default host API, and each direction's default
 * configuration is built from the device's maximum channel count and its default sample rate.
 */
#include <portaudio.h>

#include <algorithm>
#include <limits>

#include "platform/audio_system.hpp"

#if defined(__linux__)
#include <alsa/asoundlib.h>
#endif

namespace kestrix::platform {
namespace {

#if defined(__linux__)
// ALSA reports every configured device it fails to open on standard error while the library
// probes; on a computer without some of them that is dozens of lines per listing.
void quiet_alsa(const char*, int, const char*, int, const char*, ...) {}
#endif

std::optional<StreamConfig> config_of(int channels, double sample_rate) {
  // A direction the device lacks, with zero channels, or an unknown rate gives no configuration.
  if (channels <= 0 || sample_rate <= 0) return std::nullopt;
  StreamConfig config;
  // Counts above 65535 are capped, and the rate is truncated, so 44100.0 becomes 44100.
  config.channels = static_cast<std::uint16_t>(
      std::min<int>(channels, std::numeric_limits<std::uint16_t>::max()));
  config.sample_rate = static_cast<std::uint32_t>(sample_rate);
  return config;
}

class PortAudioSystem : public AudioSystem {
 public:
  PortAudioSystem() {
#if defined(__linux__)
    // Installed before Pa_Initialize, so the probing that initialization does is already silenced.
    snd_lib_error_set_handler(quiet_alsa);
#endif
    // Each listing starts the library afresh, so devices plugged in meanwhile are seen.
    ready_ = Pa_Initialize() == paNoError;
  }
  ~PortAudioSystem() override {
    // Terminate is called only to match an initialization that succeeded.
    if (ready_) Pa_Terminate();
  }
  PortAudioSystem(const PortAudioSystem&) = delete;
  PortAudioSystem& operator=(const PortAudioSystem&) = delete;

  std::optional<std::vector<AudioDevice>> devices() override {
    if (!ready_) return std::nullopt;
    const PaHostApiIndex host = Pa_GetDefaultHostApi();
    const PaHostApiInfo* host_info = host >= 0 ? Pa_GetHostApiInfo(host) : nullptr;
    if (host_info == nullptr) return std::nullopt;
    std::vector<AudioDevice> list;
    for (int i = 0; i < host_info->deviceCount; ++i) {
      // The loop index counts within the host API; this gives the global index that
      // Pa_GetDeviceInfo takes. A negative index or missing info skips the device.
      const PaDeviceIndex index = Pa_HostApiDeviceIndexToDeviceIndex(host, i);
      const PaDeviceInfo* info = index >= 0 ? Pa_GetDeviceInfo(index) : nullptr;
      if (info == nullptr) continue;
      AudioDevice device;
      // A device with no name is still listed, with its name left empty.
      if (info->name != nullptr) device.name = info->name;
      device.supports_input = info->maxInputChannels > 0;
      device.supports_output = info->maxOutputChannels > 0;
      device.default_input_config = config_of(info->maxInputChannels, info->defaultSampleRate);
      device.default_output_config = config_of(info->maxOutputChannels, info->defaultSampleRate);
      list.push_back(std::move(device));
    }
    return list;
  }

  std::optional<std::string> default_input_name() override {
    return ready_ ? name_of(Pa_GetDefaultInputDevice()) : std::nullopt;
  }
  std::optional<std::string> default_output_name() override {
    return ready_ ? name_of(Pa_GetDefaultOutputDevice()) : std::nullopt;
  }

 private:
  static std::optional<std::string> name_of(PaDeviceIndex index) {
    // A negative index, such as paNoDevice when there is no default, gives no name.
    const PaDeviceInfo* info = index >= 0 ? Pa_GetDeviceInfo(index) : nullptr;
    if (info == nullptr || info->name == nullptr) return std::nullopt;
    return std::string(info->name);
  }

  bool ready_ = false;
};

}  // namespace

std::unique_ptr<AudioSystem> open_audio_system() { return std::make_unique<PortAudioSystem>(); }

}  // namespace kestrix::platform
