#pragma once

#include "core/nutricion/nutricion.h"  // MapaDeTextos

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class EscalaPsicologica;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

// The psychology block of a consultation and the psychologist's private note. The consultation
// editor owns both: the section is built once with them and reports every change through its
// callbacks, so what is being typed stays where it is.

// The map the section reports: each of the fourteen free texts (textosPsicologicos) that is not
// blank, trimmed, then every choice in `elegidos`. Any other key of `textos` is left out.
MapaDeTextos mapaPsicologico(const MapaDeTextos& textos, const MapaDeTextos& elegidos);
// The stored choices the section starts with: the ten choice keys (eleccionesPsicologicas,
// the scales' answers among them) whose value is not empty.
MapaDeTextos eleccionesGuardadas(const MapaDeTextos& valores);
// A known age of 17 or less; an unknown one counts as an adult.
bool esMenorDeEdad(std::optional<int> edad);
// The line under "Consentimiento informado *": who gives it for a minor, or that it is needed.
QString notaDeConsentimiento(std::optional<int> edad);
// The parts of the mental-state examination blank in `textos`, in table order: those that
// "Lo que falta, sin alteraciones" fills.
QStringList examenSinEscribir(const MapaDeTextos& textos);
// A scale's row: "PHQ-9 (síntomas depresivos)" over its result text or "Sin aplicar".
QString tituloDeFilaDeEscala(const EscalaPsicologica& escala);
QString estadoDeEscala(const EscalaPsicologica& escala, const std::optional<QString>& respuestas);
// The scale dialog's live line: the result of the answers so far, or "Sin respuestas".
QString resultadoEnCurso(const EscalaPsicologica& escala,
                         const QList<std::optional<int>>& respuestas);

// Editable: the card "psicologia" with the fields and drop-downs "psicologia-<clave>", the
// button "psicologia-sin-alteraciones", the scale rows "psicologia-escala-<clave>" (their
// buttons "psicologia-escala-<clave>-abrir" open the dialog "escala-<clave>"), the red box
// "psicologia-avisos" and the private-note box "psicologia-nota" with its field
// "psicologia-nota-privada". Read-only: the heading, the red box, the summary and the written
// texts, and the note box only when there is a note. Every field limit counts characters as the
// user sees them (an emoji is one).
class SeccionPsicologica : public QWidget {
    Q_OBJECT
public:
    // `alCambiar` gets the whole map after each change of it (mapaPsicologico), `alCambiarNota`
    // the note's full text, untrimmed, whenever it differs from the last one given.
    SeccionPsicologica(MapaDeTextos valores, std::optional<QString> notaPrivada, bool editable,
                       std::optional<int> edad, std::function<void(MapaDeTextos)> alCambiar,
                       std::function<void(QString)> alCambiarNota, QWidget* parent = nullptr);

    // Takes no input while the editor is busy; the field being typed in keeps the focus.
    void setOcupado(bool ocupado);
    // The map as it stands now, and the note as typed.
    MapaDeTextos valores() const;
    QString nota() const { return nota_; }

private:
    void armarEditable(QVBoxLayout* columna, std::optional<int> edad);
    void armarSoloLectura(QVBoxLayout* columna, const std::optional<QString>& nota);
    QWidget* campoCorto(const QString& clave, const QString& nombre, int ancho, QWidget* parent);
    QWidget* campoLargo(const QString& clave, int lineas, const QString& nombre, QWidget* parent);
    QWidget* desplegable(const QString& clave, const QString& nombre, int ancho, QWidget* parent);
    QWidget* filaDeEscala(const EscalaPsicologica& escala, QWidget* parent);
    QFrame* cajaDeAvisos(QWidget* parent);
    QFrame* cajaDeNota(const std::optional<QString>& nota, bool editable, QWidget* parent);
    void escrito(const QString& clave, const QString& texto);
    void elegir(const QString& clave, const std::optional<QString>& valor);
    void aplicarEscala(const EscalaPsicologica& escala);
    void sinAlteraciones();
    bool avisar();
    void actualizar();

    std::function<void(MapaDeTextos)> alCambiar_;
    std::function<void(QString)> alCambiarNota_;
    MapaDeTextos textos_;
    MapaDeTextos elegido_;
    MapaDeTextos avisado_;
    QString nota_;
    QString notaAvisada_;

    QMap<QString, QLineEdit*> lineas_;
    QMap<QString, QPlainTextEdit*> cajas_;
    QMap<QString, QComboBox*> listas_;
    QList<QPushButton*> botones_;
    QPlainTextEdit* campoDeNota_ = nullptr;
    QFrame* avisos_ = nullptr;
    QWidget* lineasDeAvisos_ = nullptr;
    QMap<QString, QLabel*> estadosDeEscala_;
    QMap<QString, QPushButton*> botonesDeEscala_;
};
