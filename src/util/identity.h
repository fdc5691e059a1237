#pragma once

namespace quiren::identity {

inline constexpr const char* kProductName = "Quiren";
inline constexpr const char* kVersion = "0.1.0";
// The application id: the GApplication name, the launcher and icon names, and the folder the
// window's geometry is kept in. The end-to-end scripts read it from this line.
inline constexpr const char* kIdentifier = "app.vezk.quiren2";
// The folder name of our settings, themes, library, web storage and cache under the user's
// XDG folders. The end-to-end scripts read it from this line.
inline constexpr const char* kFolderName = "quiren2";
inline constexpr const char* kDescription = "A beautiful multi-format document viewer";
inline constexpr const char* kMainWindowLabel = "main";
inline constexpr int kInitialWidth = 500;  // logical pixels: the onboarding screen
inline constexpr int kInitialHeight = 600;

}  // namespace quiren::identity
