#pragma once

#include <QRect>
#include <QSize>

// Where and how large a window opens on the screen it gets: the sizes the window
// asks for, shrunk where the screen's free area (without the desktop's panels) is
// smaller. A 1600 × 1000 screen at 2× scaling has 800 × 500 logical pixels: there a
// window that insisted on its usual minimum would reach past the screen's edges.
namespace vantorel::WindowPlacement {

// The share of the free area a window takes at most, so that its frame and title bar
// (which the window system adds around the content) stay on the screen too.
inline constexpr double largestShareOfScreen = 0.9;

// `wanted`, each side at most the largest share of `available`'s (never below one pixel).
QSize fitted(QSize wanted, const QRect& available);
// The first place of a window asking for `ideal`: that size fitted, centred in `available`.
QRect firstGeometry(QSize ideal, const QRect& available);
// `geometry` (a remembered one) shrunk to at most the largest share of `available`
// and moved as little as needed to lie inside it: a screen smaller than when it was
// remembered, or one gone.
QRect keptInside(const QRect& geometry, const QRect& available);

}  // namespace vantorel::WindowPlacement
