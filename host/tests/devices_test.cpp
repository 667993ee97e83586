// The device commands: entries from an audio library's report, camera entries, and the "set"
// commands, which echo the id and open the sound settings.
#include "services/devices.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.hpp"

namespace kestrix::services {
namespace {

using platform::AudioDevice;
using platform::StreamConfig;

// An audio library's report, as recorded: the devices and the default names.
class RecordedAudio : public platform::AudioSystem {
 public:
  // Each enumeration returns this list; left empty, every call reports a failure, and the result
  // is an empty list.
  std::optional<std::vector<AudioDevice>> list;
  std::optional<std::string> default_input;
  std::optional<std::string> default_output;
  // Counts the calls to devices(), so failing_enumeration can pick one of them.
  int enumerations = 0;
  int failing_enumeration = 0;  // 1 or 2: that call fails

  std::optional<std::vector<AudioDevice>> devices() override {
    // Pre-increment makes the first call compare against 1; the default of 0 never matches, so no
    // call fails.
    if (++enumerations == failing_enumeration) return std::nullopt;
    return list;
  }
  std::optional<std::string> default_input_name() override { return default_input; }
  std::optional<std::string> default_output_name() override { return default_output; }
};

AudioDevice device(std::optional<std::string> name, bool input, bool output,
                   std::optional<StreamConfig> in_config = std::nullopt,
                   std::optional<StreamConfig> out_config = std::nullopt) {
  return {std::move(name), input, output, in_config, out_config};
}

// ordered_json keeps fields in insertion order, so the dumped text can be compared as an exact
// string.
std::string dump(const std::vector<AudioDeviceInfo>& list) {
  nlohmann::ordered_json array = nlohmann::ordered_json::array();
  for (const auto& entry : list) array.push_back(to_json(entry));
  return array.dump();
}

// Each id carries its direction and its index within that direction, counted from 0.
TEST(AudioDevices, BuiltInPairIsOneInputAndOneOutputEachDefault) {
  RecordedAudio audio;
  audio.list = std::vector<AudioDevice>{
      device("MacBook Pro Microphone", true, false, StreamConfig{1, 48000}),
      device("MacBook Pro Speakers", false, true, std::nullopt, StreamConfig{2, 44100})};
  audio.default_input = "MacBook Pro Microphone";
  audio.default_output = "MacBook Pro Speakers";
  EXPECT_EQ(dump(list_audio_devices(audio)),
            R"([{"deviceId":"input_0","label":"MacBook Pro Microphone","kind":"audioinput",)"
            R"("isDefault":true,"channels":1,"sampleRates":[48000]},)"
            R"({"deviceId":"output_0","label":"MacBook Pro Speakers","kind":"audiooutput",)"
            R"("isDefault":true,"channels":2,"sampleRates":[44100]}])");
}

TEST(AudioDevices, HeadsetsTwinNamesFallbacksAndMissingConfigurations) {
  RecordedAudio audio;
  // The headset counts once as an input and once as an output, so four inputs and two outputs give
  // six entries.
  audio.list = std::vector<AudioDevice>{
      // Records and plays: listed in both directions; the output configuration wins.
      device("USB Headset", true, true, StreamConfig{1, 16000}, StreamConfig{2, 48000}),
      device(std::nullopt, true, false),
      device("USB Headset", true, false, StreamConfig{1, 44100}),
      device("\xC2\xF3\xBF\xCB\xB7\xE7", true, false, StreamConfig{2, 96000}),
      device(std::nullopt, false, true),
  };
  audio.default_input = "USB Headset";
  const auto list = list_audio_devices(audio);
  // Stops here if the count differs, before list[4] is read.
  ASSERT_EQ(list.size(), 6u);

  std::vector<std::string> ids, labels;
  for (const auto& entry : list) {
    ids.push_back(entry.device_id);
    labels.push_back(entry.label);
  }
  // Inputs come before outputs, and each direction is numbered from 0.
  EXPECT_EQ(ids, (std::vector<std::string>{"input_0", "input_1", "input_2", "input_3", "output_0",
                                           "output_1"}));
  // A nameless device gets a fallback label with its position in its direction plus one, so
  // input_1 and output_1 both end in " 2".
  EXPECT_EQ(labels, (std::vector<std::string>{"USB Headset", "麦克风 2", "USB Headset", "麦克风",
                                              "USB Headset", "扬声器 2"}));
  // Both microphones named like the default are marked; no default output marks none.
  EXPECT_EQ(list[0].is_default, true);
  EXPECT_EQ(list[1].is_default, false);
  EXPECT_EQ(list[2].is_default, true);
  EXPECT_EQ(list[4].is_default, false);
  // The headset's input entry takes its output configuration: 2 channels at 48000, not 1 at 16000.
  EXPECT_EQ(list[0].channels, 2);
  EXPECT_EQ(list[0].sample_rates, std::vector<std::uint32_t>{48000});
  // An entry without a configuration leaves out channels and sampleRates altogether.
  EXPECT_EQ(to_json(list[1]).dump(),
            R"({"deviceId":"input_1","label":"麦克风 2","kind":"audioinput","isDefault":false})");
}

TEST(AudioDevices, AFailedEnumerationLeavesOnlyThatDirectionOut) {
  RecordedAudio audio;
  audio.list = std::vector<AudioDevice>{device("Line", true, true)};
  // The first enumeration serves the inputs, so failing it leaves only the output entry.
  audio.failing_enumeration = 1;
  const auto outputs_only = list_audio_devices(audio);
  ASSERT_EQ(outputs_only.size(), 1u);
  EXPECT_EQ(outputs_only[0].device_id, "output_0");

  RecordedAudio silent;
  EXPECT_EQ(dump(list_audio_devices(silent)), "[]");
}

// Cameras are counted from 1, unlike the audio ids.
TEST(VideoDevices, CamerasAreNumberedFromOne) {
  EXPECT_EQ(camera_list_json({}), "[]");
  EXPECT_EQ(camera_list_json({"FaceTime HD Camera", "USB Camera"}),
            R"([{"deviceId":"camera_1","kind":"videoinput","label":"FaceTime HD Camera"},)"
            R"({"deviceId":"camera_2","kind":"videoinput","label":"USB Camera"}])");
}

// The id is never checked: an unknown id and an empty id are both echoed, and each call runs the
// opener once.
TEST(SetDevice, EchoesAnyIdAndOpensTheSoundSettings) {
  int opened = 0;
  auto open = [&opened] { ++opened; };
  EXPECT_EQ(
      to_json(set_audio_input_device("input_99", open)).dump(),
      R"({"success":true,"data":"input_99","message":"已打开系统声音设置，请选择麦克风设备"})");
  EXPECT_EQ(to_json(set_audio_output_device("", open)).dump(),
            R"({"success":true,"data":"","message":"已打开系统声音设置，请选择输出设备"})");
  EXPECT_EQ(opened, 2);
}

// The list commands put the array in data as JSON text, so it is parsed a second time, and message
// stays null.
TEST(DeviceCommands, ListsAnswerJsonTextAndSetNeedsADeviceId) {
  testing::HostCommandHarness harness;
  for (const char* command : {"get_audio_devices", "get_video_devices"}) {
    const auto answer = harness.call(command, nlohmann::json::object());
    ASSERT_TRUE(answer.ok) << command << ": " << answer.body;
    const auto record = nlohmann::json::parse(answer.body);
    EXPECT_EQ(record["success"], true) << command;
    EXPECT_TRUE(nlohmann::json::parse(record["data"].get<std::string>()).is_array()) << command;
    EXPECT_EQ(record["message"], nullptr) << command;
  }
  // An empty object lacks deviceId, so decoding fails before the command runs.
  const auto missing = harness.call("set_audio_output_device", nlohmann::json::object());
  EXPECT_FALSE(missing.ok);
  EXPECT_EQ(missing.body,
            "invalid args `deviceId` for command `set_audio_output_device`: command "
            "set_audio_output_device missing required key deviceId");
}

}  // namespace
}  // namespace kestrix::services
