#pragma once

// The program's maker, shown on the splash window and in the main window's caption. An invented
// workshop: no real person, address or number.
namespace gui::maker {

inline constexpr const char* kName = "Példa Műhely";
inline constexpr const char* kProgrammer = "Minta Programozó";
inline constexpr const char* kAddress = "0000 Példaváros, Minta utca 1.";
inline constexpr const char* kTelephone = "(00) 000-0000";
inline constexpr const char* kMobile = "(00) 000-0001";
inline constexpr const char* kEmail = "info@pelda-muhely.example";
inline constexpr const char* kWeb = "www.pelda-muhely.example";

} // namespace gui::maker
