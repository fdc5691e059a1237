/*
 * Compile-time constants for the application's name, version, identifiers and first window size,
 * each inline so that all sources including them share one definition.
 */
#pragma once

namespace quiren::identity {

inline constexpr const char* kProductName = "Quiren";
inline constexpr const char* kVersion = "0.1.0";
inline constexpr const char* kIdentifier = "app.vezk.quiren2";
inline constexpr const char* kDescription = "A beautiful multi-format document viewer";
inline constexpr const char* kMainWindowLabel = "main";
inline constexpr int kInitialWidth = 500;  // logical pixels: the onboarding screen
inline constexpr int kInitialHeight = 600;

}  // namespace quiren::identity
