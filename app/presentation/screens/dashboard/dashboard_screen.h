#pragma once

#include "presentation/screens/dashboard/primeros_pasos.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class AuthProvider;
class ConversationProvider;
class QGridLayout;
class QVBoxLayout;
struct BotStats;

// "Hola, " and the first word of the name; "Inicio" for an empty name.
QString saludoPara(const QString& nombre);
// "4,3 de 5", or "Aún sin notas" without an average.
QString notaDeSatisfaccion(const BotStats& stats);
// "3  ·  75%": the count and its share of `total`, without decimals.
QString parteDelTotal(qint64 cuenta, qint64 total);

// The home page of a business's staff: the greeting, the first-steps guide and how the
// assistant behaved (figures, satisfaction, resolving layers, conversations per channel). It
// asks the inbox holder for a fresh summary once per visit and follows it.
class DashboardScreen : public QWidget {
    Q_OBJECT
public:
    DashboardScreen(AuthProvider& auth, ConversationProvider& conversaciones,
                    FuentesDeLosPasos pasos, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void construirCifras();
    QWidget* cabecera();
    QWidget* tarjetasDeCifras();
    QWidget* satisfaccion();
    QWidget* resolutores();
    QWidget* canales();

    AuthProvider& auth_;
    ConversationProvider& conversaciones_;
    QVBoxLayout* cifras_ = nullptr;
    QPointer<QWidget> contenido_;
    int columnas_ = 0;
};
