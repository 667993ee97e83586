// The system probe's sources: the macOS programs' reports (recorded text) and the Linux kernel's
// files (a recorded tree passed as the root folder).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux_sources.hpp"
#include "platform/macos_reports.hpp"
#include "platform/program_output.hpp"
#include "temp_dirs.hpp"
#include "test_support.hpp"

namespace kestrix::platform {
namespace {

using testing::TempDir;
using testing::write_file;

// report_lines splits on line feeds and drops one carriage return just before a feed; a trailing
// carriage return with no feed after it stays. Empty input gives no lines, not one empty line.
TEST(MacosReports, LinesDropTheCarriageReturnBeforeEachFeed) {
  EXPECT_EQ(macos::report_lines("a\r\nb\n\nc\r"),
            (std::vector<std::string_view>{"a", "b", "", "c\r"}));
  EXPECT_TRUE(macos::report_lines("").empty());
}

// A report line for an internal battery makes the machine count as a laptop; a report naming only
// the AC source, or empty output, does not.
TEST(MacosReports, PowerReportNamesALaptopByItsInternalBattery) {
  EXPECT_TRUE(macos::lists_internal_battery(
      "Now drawing from 'AC Power'\n -InternalBattery-0 (id=4653155)\t100%; charged; 0:00 "
      "remaining present: true\n"));
  EXPECT_FALSE(macos::lists_internal_battery("Now drawing from 'AC Power'\n"));
  EXPECT_FALSE(macos::lists_internal_battery(""));
}

// route_interface takes the trimmed value after an interface: label. An empty value is skipped in
// favour of a later line, and the label must stand as its own word, so myinterface: does not
// match.
TEST(MacosReports, RouteReportGivesTheFirstNamedInterface) {
  const struct {
    const char* name;
    std::string report;
    std::optional<std::string> interface;
  } cases[] = {
      {"default route",
       "   route to: default\ndestination: default\n       mask: default\n    gateway: "
       "192.168.1.1\n  interface: en0\n      flags: <UP,GATEWAY,DONE,STATIC,PRCLONING>\n",
       "en0"},
      {"carriage returns and an empty interface line first",
       "  interface:   \r\n  interface: utun3 \r\n", "utun3"},
      {"no default route", "route: writing to routing socket: not in table\n", std::nullopt},
      {"a word that only contains the label", "  myinterface: en1\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(macos::route_interface(c.report), c.interface) << c.name;
}

// wifi_device finds an unindented Hardware Port line for Wi-Fi (a port named Wi-Fi 2 also counts)
// and takes the Device on one of the next two lines; device lines may be indented and end in a
// carriage return. If none is that close it moves on to the next Wi-Fi port, and a port on the
// last line gives nothing.
TEST(MacosReports, HardwarePortsFindTheWifiDeviceOneOrTwoLinesBelow) {
  const struct {
    const char* name;
    std::string report;
    std::optional<std::string> device;
  } cases[] = {
      {"device on the next line",
       "\nHardware Port: Ethernet\nDevice: en1\nEthernet Address: 00:11\n\nHardware Port: "
       "Wi-Fi\nDevice: en0\nEthernet Address: a4:83\n",
       "en0"},
      {"an address line in between", "Hardware Port: Wi-Fi\nEthernet Address: a4:83\nDevice: en2\n",
       "en2"},
      {"three lines below is too far: the next Wi-Fi port counts",
       "Hardware Port: Wi-Fi\nx\ny\nDevice: en5\nHardware Port: Wi-Fi 2\r\n  Device: en6\r\n",
       "en6"},
      {"no Wi-Fi port", "Hardware Port: Thunderbolt Bridge\nDevice: bridge0\n", std::nullopt},
      {"an indented port line does not count", "  Hardware Port: Wi-Fi\nDevice: en0\n",
       std::nullopt},
      {"a Wi-Fi port on the last line", "Device: en0\nHardware Port: Wi-Fi", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(macos::wifi_device(c.report), c.device) << c.name;
}

// default_network reads the route report first and calls the port-listing function only when a
// default interface was found; wifi is true just when the listed Wi-Fi device equals that
// interface.
TEST(MacosReports, DefaultNetworkIsWifiOnlyWhenTheRouteUsesTheWifiDevice) {
  const std::string route = "   route to: default\n  interface: en0\n";
  const std::string wifi_en0 = "Hardware Port: Wi-Fi\nDevice: en0\n";
  int listings = 0;
  // ports builds a listing function that returns a fixed report and counts each call through the
  // captured reference, so the test can see whether listing happened.
  auto ports = [&listings](std::string report) {
    return [&listings, report]() -> std::optional<std::string> {
      ++listings;
      return report;
    };
  };
  auto wifi = macos::default_network(route, ports(wifi_en0));
  EXPECT_EQ(wifi.interface, "en0");
  EXPECT_TRUE(wifi.wifi);
  EXPECT_FALSE(macos::default_network(route, ports("Hardware Port: Wi-Fi\nDevice: en1\n")).wifi)
      << "the Wi-Fi port names another device";
  EXPECT_FALSE(macos::default_network(route, ports("Hardware Port: Ethernet\nDevice: en0\n")).wifi)
      << "no Wi-Fi port";
  // A listing function that yields nullopt stands for a program that could not be started; the
  // result then reports no Wi-Fi.
  EXPECT_FALSE(macos::default_network(route, [] { return std::optional<std::string>(); }).wifi)
      << "the port listing cannot be started";
  // Three of the four calls above went through ports, and each listed once.
  EXPECT_EQ(listings, 3);

  const auto none =
      macos::default_network("route: writing to routing socket: not in table\n", ports(wifi_en0));
  EXPECT_EQ(none.interface, std::nullopt);
  // Still three, because with no interface in the route report the lister is never called.
  EXPECT_EQ(listings, 3) << "without a default route the ports are not listed";
}

// camera_names keeps lines indented by four bytes of spaces or tabs that end in a colon, stripping
// trailing colons and a carriage return. Three spaces or two tabs are too few, the Camera heading
// is skipped even when indented, and ID lines are never taken, even with empty values.
TEST(MacosReports, CameraReportListsOnlyIndentedNames) {
  const struct {
    const char* name;
    std::string report;
    std::vector<std::string> cameras;
  } cases[] = {
      {"one camera with its id lines",
       "Camera:\n\n    FaceTime HD Camera:\n\n      Model ID: UVC Camera VendorID_1452 "
       "ProductID_34068\n      Unique ID: 0x8020000005ac8514\n\n",
       {"FaceTime HD Camera"}},
      {"an ID line with an empty value is no camera",
       "Camera:\n    USB Camera:\n      Model ID:\n",
       {"USB Camera"}},
      {"three spaces are not enough", "Camera:\n   Not A Camera:\n", {}},
      {"tabs count as indentation bytes, trailing colons go",
       "Camera:\n\t\tTwo Tabs:\n\t\t\t\tStudio Display Camera::\r\n",
       {"Studio Display Camera"}},
      {"the heading indented is still skipped",
       "    Camera:\n    Desk View Camera:\n",
       {"Desk View Camera"}},
      {"nothing", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(macos::camera_names(c.report), c.cameras) << c.name;
}

// program_output returns standard output even for a nonzero exit status and ignores standard
// error; it gives nullopt when the program cannot be started.
TEST(ProgramOutput, KeepsStandardOutputWhateverTheExitStatus) {
  EXPECT_EQ(program_output({"sh", "-c", "printf 'interface: en0\\n'; echo ignored >&2; exit 3"}),
            "interface: en0\n");
  EXPECT_EQ(program_output({"kestrix-no-such-program"}), std::nullopt);
}

// Fixture giving each test an empty temporary folder that the Linux readers take as their root,
// with sys, proc, etc and usr paths written below it.
class LinuxSources : public ::testing::Test {
 protected:
  void put(const std::string& relative, const std::string& contents) {
    write_file(root_.path() / relative, contents);
  }
  // Creates an empty directory tree, for cases where a folder's presence alone matters.
  void folder(const std::string& relative) {
    std::filesystem::create_directories(root_.path() / relative);
  }
  const std::filesystem::path& root() const { return root_.path(); }

 private:
  TempDir root_;
};

// has_system_battery has three answers: nullopt without the power_supply class folder, false when
// no supply is a system battery (a Device-scoped battery does not count), and true once a battery
// without that scope appears.
TEST_F(LinuxSources, ASystemBatteryMakesALaptop) {
  EXPECT_EQ(linux_sources::has_system_battery(root()), std::nullopt) << "no power-supply class";
  folder("sys/class/power_supply");
  EXPECT_EQ(linux_sources::has_system_battery(root()), false) << "no supplies at all";
  put("sys/class/power_supply/AC/type", "Mains\n");
  put("sys/class/power_supply/hidpp_battery_0/type", "Battery\n");
  put("sys/class/power_supply/hidpp_battery_0/scope", "Device\n");
  EXPECT_EQ(linux_sources::has_system_battery(root()), false) << "a mouse's battery";
  put("sys/class/power_supply/BAT0/type", "Battery\n");
  EXPECT_EQ(linux_sources::has_system_battery(root()), true);
}

// default_route_interface keeps rows whose destination is 00000000 and whose flags show the route
// up, then picks the lowest Metric column. tun0 has metric 0 but flags 0002, so it is skipped;
// eth0 at 100 beats wlp2s0 at 600, and in the last table wlp2s0 at 600 beats eth0 at 700, so order
// does not decide.
TEST_F(LinuxSources, DefaultRouteInterfaceHasTheLowestMetric) {
  const std::string heading =
      "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
  EXPECT_EQ(linux_sources::default_route_interface(root()), std::nullopt) << "no table";

  // Only a network route (destination 000200C0) is present, so there is no default.
  put("proc/net/route", heading + "eth0\t000200C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n");
  EXPECT_EQ(linux_sources::default_route_interface(root()), std::nullopt) << "no default route";

  put("proc/net/route", heading + "eth0\t00000000\t010200C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n" +
                            "wlp2s0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n" +
                            "tun0\t00000000\t00000000\t0002\t0\t0\t0\t00000000\t0\t0\t0\n" +
                            "eth0\t000200C0\t00000000\t0001\t0\t0\t100\t00FFFFFF\t0\t0\t0\n");
  EXPECT_EQ(linux_sources::default_route_interface(root()), "eth0")
      << "the route that is not up is skipped, the cheaper one wins";

  put("proc/net/route", heading + "eth0\t00000000\t010200C0\t0003\t0\t0\t700\t00000000\t0\t0\t0\n" +
                            "wlp2s0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n");
  EXPECT_EQ(linux_sources::default_route_interface(root()), "wlp2s0");
}

// is_wireless is true only when the interface folder has a wireless subfolder; an unknown
// interface gives false, not an error.
TEST_F(LinuxSources, WirelessInterfacesHaveAWirelessFolder) {
  folder("sys/class/net/wlp2s0/wireless");
  folder("sys/class/net/eth0");
  EXPECT_TRUE(linux_sources::is_wireless(root(), "wlp2s0"));
  EXPECT_FALSE(linux_sources::is_wireless(root(), "eth0"));
  EXPECT_FALSE(linux_sources::is_wireless(root(), "missing0"));
}

// Only nodes whose index reads 0 are kept, so video11 is dropped as a second node of the same
// device. Names lose their line feed, and video3, with an empty name and no index, is left out.
// The order follows the number after video, so video2 comes before video10 although it sorts after
// it as text.
TEST_F(LinuxSources, CamerasAreTheFirstNodeOfEachDeviceInNumberOrder) {
  EXPECT_TRUE(linux_sources::camera_names(root()).empty()) << "no video4linux class";
  put("sys/class/video4linux/video10/name", "USB 2.0 Camera: USB Camera\n");
  put("sys/class/video4linux/video10/index", "0\n");
  put("sys/class/video4linux/video11/name", "USB 2.0 Camera: USB Camera\n");
  put("sys/class/video4linux/video11/index", "1\n");
  put("sys/class/video4linux/video2/name", "Integrated Camera: Integrated C\n");
  put("sys/class/video4linux/video2/index", "0\n");
  put("sys/class/video4linux/video3/name", "\n");
  EXPECT_EQ(
      linux_sources::camera_names(root()),
      (std::vector<std::string>{"Integrated Camera: Integrated C", "USB 2.0 Camera: USB Camera"}));
}

// os_release gives an empty name when neither file exists, falls back to usr/lib/os-release, and
// prefers etc/os-release once it exists. Quotes are stripped, and NAME is used rather than
// PRETTY_NAME.
TEST_F(LinuxSources, OsReleaseGivesNameAndVersion) {
  EXPECT_EQ(linux_sources::os_release(root()).name, "");
  put("usr/lib/os-release", "NAME=\"Fedora Linux\"\nVERSION_ID=40\n");
  EXPECT_EQ(linux_sources::os_release(root()).name, "Fedora Linux") << "the fallback file";
  put("etc/os-release",
      "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
      "VERSION_ID=\"12\"\nID=debian\n");
  const auto release = linux_sources::os_release(root());
  EXPECT_EQ(release.name, "Debian GNU/Linux");
  EXPECT_EQ(release.version_id, "12");
}

}  // namespace
}  // namespace kestrix::platform
