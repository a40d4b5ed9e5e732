#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

class AppSheet;
class QVBoxLayout;

// The body of a register sheet with a drag handle: a scrolling column on the sheet's surface,
// as tall as `parteDelAlto` of the window whatever it holds.
class HojaDeCaja : public QWidget {
public:
    HojaDeCaja(double parteDelAlto, const QString& clave, QWidget* parent);

    QSize sizeHint() const override;

    // Opens `hoja` over `sobre` in a sheet named `clave` and ends when the sheet does.
    static QCoro::Task<void> abrir(QWidget* sobre, HojaDeCaja* hoja, QString clave);

protected:
    QVBoxLayout* columna() const { return columna_; }
    QWidget* lienzo() const { return lienzo_; }
    // The sheet holding this body, once it is open.
    AppSheet* hoja() const { return hoja_; }

private:
    double parteDelAlto_;
    QWidget* lienzo_ = nullptr;
    QVBoxLayout* columna_ = nullptr;
    AppSheet* hoja_ = nullptr;
};
