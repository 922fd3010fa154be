#pragma once
// Facts of the cloud service the program talks to.
#include <string>
#include <string_view>

// The port the demo's stand-in service is started on first; the default address names it.
inline constexpr int kDefaultCloudPort = 18480;

// "http://127.0.0.1:<kDefaultCloudPort>": the default of the service address setting and of
// the server boxes of the sign-in and virtual-CD dialogs.
std::string GetDefaultCloudAddress();

// Check number that the access-code request sends beside its time stamp, so that the service
// can tell the request comes from this program: the decimal text of
// 97 * sum((i + 1) * digit[i]) + sum(digit[i]) over the stamp's digits, i from 0.
// Empty when the stamp is empty or holds anything but digits. Any thread.
std::string MakeAccessCodeCheck(std::string_view stamp);
