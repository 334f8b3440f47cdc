#pragma once

// Where Strova lives on the web.
inline constexpr char kHomePage[] = "https://strova.example.org/";
inline constexpr char kSupportPage[] = "https://strova.example.org/support/";
inline constexpr char kSupportMail[] = "support@strova.example.org";
