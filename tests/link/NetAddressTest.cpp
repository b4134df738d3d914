// Network addresses as a person types them: the ones that read, and why the others do not.
#include <gtest/gtest.h>

#include "link/NetAddress.h"

namespace {

using Carrier = NetAddress::Carrier;

// The brackets around an IPv6 host serve to part it from the port and are not kept: [::1] reads as
// ::1. Ports are tried at both ends of their range, 1 and 65535.
TEST(NetAddress, ReadsHostPortAndCarrier) {
    const std::pair<const char*, NetAddress> cases[] = {
        {"tcp://192.168.1.50:2000", {Carrier::RawTcp, "192.168.1.50", 2000}},
        {"rfc2217://pechka.local:2001", {Carrier::Rfc2217, "pechka.local", 2001}},
        {"tcp://board_2-a:1", {Carrier::RawTcp, "board_2-a", 1}},
        {"rfc2217://[::1]:65535", {Carrier::Rfc2217, "::1", 65535}},
        {"tcp://[fe80::1:2]:4000", {Carrier::RawTcp, "fe80::1:2", 4000}},
        {"tcp://[::ffff:10.0.0.1]:23", {Carrier::RawTcp, "::ffff:10.0.0.1", 23}},
    };
    for (const auto& [name, address] : cases) {
        const NetAddressReading reading = ReadNetAddress(name);
        // The address is optional, so this comparison also fails when nothing was read; an
        // accepted name must leave the refusal empty.
        EXPECT_EQ(reading.address, address) << name;
        EXPECT_EQ(reading.refusal, "") << name;
        EXPECT_TRUE(IsNetworkName(name)) << name;
    }
}

TEST(NetAddress, RefusesWhatIsNoAddressNamingItAndWhy) {
    const std::pair<const char*, const char*> cases[] = {
        {"tcp://pechka", "липсва портът"},
        {"tcp://pechka:", "портът трябва да е число от 1 до 65535"},
        {"tcp://pechka:0", "портът трябва да е число от 1 до 65535"},
        {"tcp://pechka:65536", "портът трябва да е число от 1 до 65535"},
        {"tcp://pechka:0000080", "портът трябва да е число от 1 до 65535"},
        {"tcp://pechka:20x0", "портът трябва да е число от 1 до 65535"},
        {"tcp://pechka:2000/path", "портът трябва да е число от 1 до 65535"},
        {"tcp://pechka:-1", "портът трябва да е число от 1 до 65535"},
        {"tcp://:2000", "липсва хостът"},
        {"tcp://[]:2000", "в скобите трябва да стои IPv6 адрес"},
        {"tcp://[pechka]:2000", "в скобите трябва да стои IPv6 адрес"},
        {"tcp://[::1:2000", "липсва затварящата скоба"},
        {"tcp://[::1]2000", "липсва портът"},
        {"tcp://::1:2000", "в квадратни скоби"},
        {"rfc2217://fe80::1:2000", "в квадратни скоби"},
        {"tcp://печка:2000", "недопустими знаци"},
        {"tcp://pe chka:2000", "недопустими знаци"},
        {"tcp://a@b:2000", "недопустими знаци"},
        {"telnet://pechka:2000", "само връзките tcp:// и rfc2217://"},
        {"TCP://pechka:2000", "само връзките tcp:// и rfc2217://"},
        {"://pechka:2000", "само връзките tcp:// и rfc2217://"},
    };
    for (const auto& [name, why] : cases) {
        const NetAddressReading reading = ReadNetAddress(name);
        EXPECT_FALSE(reading.address) << name;
        // The refusal must quote the whole name as typed, in Bulgarian quotation marks, besides
        // giving the reason. Both checks search for a part, so the wording around them may change.
        EXPECT_NE(reading.refusal.find(std::string("„") + name + "“"), std::string::npos) << reading.refusal;
        EXPECT_NE(reading.refusal.find(why), std::string::npos) << reading.refusal;
    }
    // The host's length limit lies between these two: 253 characters pass and 254 do not.
    EXPECT_FALSE(ReadNetAddress("tcp://" + std::string(254, 'a') + ":1").address);
    EXPECT_TRUE(ReadNetAddress("tcp://" + std::string(253, 'a') + ":1").address);
}

TEST(NetAddress, OnlyANameWithASchemeIsMeantAsOne) {
    for (const char* device : {"/dev/ttyUSB0", "COM3", "Симулатор", "/tmp/heater:1"}) EXPECT_FALSE(IsNetworkName(device)) << device;
    EXPECT_TRUE(IsNetworkName("serial:///dev/ttyUSB0"));
}

} // namespace
