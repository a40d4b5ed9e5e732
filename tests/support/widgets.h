#pragma once

#include <QApplication>
#include <QLineEdit>
#include <QString>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>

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

// A shown top-level window whose column, without margins, takes the screen under test.
inline std::unique_ptr<QWidget> ventanaConColumna(QSize size = QSize(1280, 900)) {
    auto ventana = std::make_unique<QWidget>();
    auto* columna = new QVBoxLayout(ventana.get());
    columna->setContentsMargins(0, 0, 0, 0);
    showWidget(ventana.get(), size);
    return ventana;
}

// The first child with this objectName that shows: a view rebuilt on a change keeps its old
// pieces until the next turn of the event loop.
template <class T = QWidget>
T* visibleEn(const QObject* root, const char* objectName) {
    for (T* w : root->findChildren<T*>(QString::fromLatin1(objectName))) {
        if (w->isVisible()) {
            return w;
        }
    }
    return nullptr;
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
