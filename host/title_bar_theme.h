#pragma once

#include <QDBusVariant>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <optional>

// Follows the desktop's colour scheme for a window's title bar, as the freedesktop
// settings portal tells it ("org.freedesktop.appearance" "color-scheme"). Where the
// desktop says nothing, or there is no portal, the title bar keeps its default.
class TitleBarTheme : public QObject {
    Q_OBJECT
public:
    explicit TitleBarTheme(QWidget* window);

    // 1 asks for dark, 2 for light, 0 (no preference) and anything else say nothing.
    static std::optional<bool> darkFromColorScheme(uint colorScheme);

    // Reads the portal now and applies what it says; it also follows later changes.
    void apply();

    std::optional<bool> dark() const { return dark_; }

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void onSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void setDark(std::optional<bool> dark);
    void writeWindowHint();

    QPointer<QWidget> window_;
    std::optional<bool> dark_;
};
