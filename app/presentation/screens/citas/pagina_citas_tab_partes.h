// What the files of the booking page tab share.
#pragma once

#include <QPointer>
#include <QString>

class QLabel;
class QVBoxLayout;
class QWidget;

inline const QString kNoSeLeyeronLosAjustes =
    QStringLiteral("No se pudieron leer los ajustes de la página.");
inline const QString kRevisaLosColores =
    QStringLiteral("Revisa los colores: cada uno como #0B7285.");
inline constexpr int kAnchoDeLaVista = 260;

// A field under its label, with its error line under it.
QWidget* campoDePaginaConEtiqueta(const QString& etiqueta, QWidget* campo, QLabel* error,
                                  QWidget* debajo = nullptr);

// An empty box whose column `lugar` takes a piece that is built again after changes.
QWidget* cajaDePaginaConLugar(QPointer<QVBoxLayout>& lugar);
// The same box holding `primera` as `pieza`.
QWidget* cajaDePaginaConPieza(QPointer<QVBoxLayout>& lugar, QPointer<QWidget>& pieza,
                              QWidget* primera);
