#pragma once

#include "core/nutricion/nutricion.h"  // MapaDeTextos

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QFrame;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;
struct Medicion;

// The growth and development of a child in a consultation: head circumference, birth data,
// feeding, development, vaccines, supplements and screenings, with the growth results against
// the WHO curves and what the MSP asks for at the child's age. Weight and height are the
// editor's vital signs.

// The typed keys of the paediatric map, in the order they are reported.
const QStringList& clavesEscritasPediatricas();
// The chosen keys of the paediatric map, in order.
const QStringList& clavesElegidasPediatricas();
// The most characters each typed key takes.
int topePediatrico(const QString& clave);

// The map the section reports: every typed key whose text is not empty, as typed (blanks
// too), and every chosen code that is not empty. Any other key is left out.
MapaDeTextos valoresPediatricos(const MapaDeTextos& textos, const MapaDeTextos& elegidos);

// Why the growth box shows no results, for a consultation that gives none: the missing sex,
// the missing birth date, or the age beyond the curves.
QString sinCurvas(const std::optional<QString>& sexo,
                  const std::optional<QString>& fechaNacimiento);

// The style sheet's role that carries the verdict of a measurement: none for a normal range,
// "clinico-texto-rojo" for a value to check or beyond two deviations, else
// "clinico-texto-ambar".
QString rolDeMedicion(const Medicion& medicion);

// How the length is measured at this age ("Antes de los 2 años, acostado" up to 730 days).
QString ayudaDePosicion(std::optional<int> dias);

// What the MSP asks for at the child's age and the values do not answer yet; empty without a
// readable birth date on or before `fecha`.
QStringList recordatoriosPediatricos(const MapaDeTextos& valores,
                                     const std::optional<QString>& fechaNacimiento,
                                     const QDateTime& fecha);

// The "Crecimiento y desarrollo" block of a consultation. Editable: a card with the fields
// "pediatria-<clave>" (line edits, text boxes and drop-downs), the growth box
// "pediatria-calculado" and the reminders "pediatria-avisos" (hidden without any). Read-only:
// the summary lines "pediatria-resumen" and the written free texts "pediatria-<clave>".
// Built once with the stored values; every change of them goes to `alCambiar`, once per
// actual change, and the fields are never rebuilt while the user types.
class SeccionPediatrica : public QWidget {
    Q_OBJECT
public:
    using AlCambiar = std::function<void(MapaDeTextos)>;
    // `fecha`: the consultation's creation time (now for a new one).
    SeccionPediatrica(MapaDeTextos valores, bool editable, MapaDeTextos signos,
                      std::optional<QString> fechaNacimiento, std::optional<QString> sexo,
                      QDateTime fecha, AlCambiar alCambiar, QWidget* parent = nullptr);
    // The editor's vital signs changed: the growth results follow.
    void setSignos(MapaDeTextos signos);
    // Takes no input while the editor is busy.
    void setOcupado(bool ocupado);
    // What was last reported (at the start, the stored values as the section keeps them).
    const MapaDeTextos& valores() const { return avisado_; }

private:
    void armarEditable(QVBoxLayout* columna);
    void armarSoloLectura(QVBoxLayout* columna);
    QWidget* corto(const QString& clave, const QString& nombre, const QString& unidad,
                   int ancho = 175);
    QWidget* largo(const QString& clave, int lineas, const QString& nombre);
    QWidget* lista(const QString& clave, const QString& nombre, int ancho,
                   const QString& ayuda = {});
    MapaDeTextos valoresActuales() const;
    void avisar();
    void actualizar();
    void llenarCurvas();
    void llenarRecordatorios();
    void llenarResumen();

    MapaDeTextos textos_;    // each typed key as typed
    MapaDeTextos elegidos_;  // each chosen key with its code
    MapaDeTextos avisado_;
    bool editable_;
    MapaDeTextos signos_;
    std::optional<QString> fechaNacimiento_;
    std::optional<QString> sexo_;
    QDateTime fecha_;
    AlCambiar alCambiar_;

    QWidget* dentro_ = nullptr;
    QFrame* curvas_ = nullptr;
    QWidget* lineasDeCurvas_ = nullptr;
    QFrame* recordatorios_ = nullptr;
    QWidget* lineasDeRecordatorios_ = nullptr;
    QWidget* resumen_ = nullptr;
    QWidget* lineasDeResumen_ = nullptr;
    QList<QLineEdit*> lineas_;
    QList<QPlainTextEdit*> cajas_;
    QList<QComboBox*> listas_;
};
