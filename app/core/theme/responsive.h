#pragma once

#include <QString>

#include <optional>

class QWidget;

// The smallest window, in logical pixels, that the phone layout fits: the narrowest common
// phone width, and the app bar, the bottom bar and a sheet over some of the page.
inline constexpr int kAnchoMinimoDeVentana = 360;
inline constexpr int kAltoMinimoDeVentana = 560;

// Layout classes by the window's logical width, in this order.
enum class ScreenSize { mobile, tablet, desktop };

// Below 700 is mobile, from 1100 on desktop, tablet between.
ScreenSize screenSizeFor(double width);

// "ScreenSize.mobile" and so on.
QString toString(ScreenSize size);

// The breakpoints as seen from a widget: they follow the width of its window, so a widget
// deep inside a page lays itself out like the page does.
namespace ResponsiveContext {

double screenWidth(const QWidget* widget);
ScreenSize screenSize(const QWidget* widget);
bool isMobile(const QWidget* widget);
bool isDesktop(const QWidget* widget);

// The desktop value on desktop, the mobile value on mobile, and on a tablet the tablet value
// when one is given, else the mobile one.
template <class T>
T responsive(ScreenSize size, T desktop, T mobile, std::optional<T> tablet = std::nullopt) {
    switch (size) {
        case ScreenSize::desktop:
            return desktop;
        case ScreenSize::tablet:
            return tablet ? *tablet : mobile;
        case ScreenSize::mobile:
            break;
    }
    return mobile;
}

template <class T>
T responsive(const QWidget* widget, T desktop, T mobile, std::optional<T> tablet = std::nullopt) {
    return responsive(screenSize(widget), std::move(desktop), std::move(mobile), std::move(tablet));
}

}  // namespace ResponsiveContext
