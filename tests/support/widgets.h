#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

// Shows a widget on the test platform and waits until it is exposed.
inline void showWidget(QWidget* widget, QSize size = QSize(1280, 720)) {
    widget->resize(size);
    widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget));
}

// The child with this objectName, or nullptr.
template <class T = QWidget>
T* findByName(const QObject* root, const QString& objectName) {
    return root->findChild<T*>(objectName);
}

// The child with this objectName; the test fails when there is none.
template <class T = QWidget>
T* requerido(const QObject* root, const char* objectName) {
    T* w = findByName<T>(root, QString::fromLatin1(objectName));
    EXPECT_NE(w, nullptr) << objectName;
    return w;
}

// Clears the field, then types `texto` into it key by key.
inline void escribirEn(QLineEdit* campo, const QString& texto) {
    campo->clear();
    QTest::keyClicks(campo, texto);
}

// Pumps the event loop until `condition` holds or the timeout runs out.
template <class Condition>
bool waitFor(Condition condition, int timeoutMs = 5000) {
    return QTest::qWaitFor(condition, timeoutMs);
}

// The child with this objectName once it is there and visible; the test fails when none shows
// within the timeout.
template <class T = QWidget>
T* esperarVisible(const QObject* root, const char* objectName, int timeoutMs = 5000) {
    T* w = nullptr;
    EXPECT_TRUE(waitFor(
        [&] {
            w = findByName<T>(root, QString::fromLatin1(objectName));
            return w && w->isVisible();
        },
        timeoutMs))
        << objectName;
    return w;
}
