#pragma once

#include <QWidget>

class AppUpdates;
class QLabel;
class QProgressBar;
class QPushButton;
class SwitchRow;

// "Descargando 42 %".
QString textoDeDescarga(double progreso);
// The installer's size in whole megabytes, as the question shows it.
QString megas(qint64 bytes);

// The settings card of the updates: the installed version, the automatic switch, the check
// button and, with a release found, its download.
class AppUpdateCard : public QWidget {
    Q_OBJECT
public:
    explicit AppUpdateCard(AppUpdates& updates, QWidget* parent = nullptr);

private:
    void pintar();

    AppUpdates& updates_;
    QLabel* version_ = nullptr;
    SwitchRow* automatica_ = nullptr;
    QPushButton* buscar_ = nullptr;
    QPushButton* descargar_ = nullptr;
    QWidget* descarga_ = nullptr;
    QProgressBar* barra_ = nullptr;
    QLabel* porcentaje_ = nullptr;
    QLabel* estado_ = nullptr;
};

// The band across the top of the window while automatic updates found a release.
class AppUpdateNotice : public QWidget {
    Q_OBJECT
public:
    explicit AppUpdateNotice(AppUpdates& updates, QWidget* parent = nullptr);

private:
    void pintar();

    AppUpdates& updates_;
    QLabel* texto_ = nullptr;
    QPushButton* boton_ = nullptr;
};

// The question after an automatic check found a release: a dialog over a dark barrier that
// covers the whole of `ventana` and ignores clicks. A forced update has no "Después".
class AppUpdateQuestion : public QWidget {
    Q_OBJECT
public:
    AppUpdateQuestion(AppUpdates& updates, QWidget* ventana);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void pintar();
    void colocar();

    AppUpdates& updates_;
    QWidget* tarjeta_ = nullptr;
    QLabel* titulo_ = nullptr;
    QLabel* texto_ = nullptr;
    QProgressBar* barra_ = nullptr;
    QLabel* porcentaje_ = nullptr;
    QLabel* estado_ = nullptr;
    QPushButton* despues_ = nullptr;
    QPushButton* ahora_ = nullptr;
};
