#pragma once
// The main window's design sizes, in twips (15 twips are one pixel at 96 dpi).

namespace q5::workspace::design {

constexpr int kDesignWidth = 13110;
constexpr int kDesignHeight = 7530;
constexpr int kBarHeight = 660;
constexpr int kBrowserTop = 600;
constexpr int kButtonWidth = 915;
constexpr int kButtonHeight = 390;
constexpr int kButtonTop = 135;
constexpr int kQueueWidth = 1170;
constexpr int kBadgeWidth = 1410;
constexpr int kBadgeHeight = 585;
constexpr int kNoticeWidth = 3495;
constexpr int kNoticeHeight = 975;

}  // namespace q5::workspace::design
