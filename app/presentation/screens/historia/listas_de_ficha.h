#pragma once

#include "presentation/screens/historia/ficha_etapa2.h"

#include <QCoro/QCoroTask>
#include <QScrollArea>
#include <QString>

#include <functional>
#include <vector>

class HistoriaRemoteDataSource;
class QVBoxLayout;
struct HcAlergia;
struct HcAntecedente;
struct HcConsulta;
struct HcFicha;
struct HcMedicamento;

// The file's own lists: the summary (allergies, medication, last consultation), the
// consultations and the medical history. They draw the file they are given and write through
// the file (EscritosDeFicha), which reloads and draws them again; they keep no state of their
// own. An add opens the entry's dialog empty and creates what it answers; a tap on an entry
// opens the dialog on it and saves the answer as a correction, with its reason.
//
// Every row of a list is named after its entry's id; inside it "<row>-icono" (the glyph, with
// its colour as the property "tinta", "#AARRGGBB"), "<row>-titulo" and "<row>-subtitulo".

// The line under an allergy: severity, kind, reaction when known, and whether it is confirmed.
QString subtituloDeAlergia(const HcAlergia& alergia);

// The line under a medication: presentation, dose, route and frequency as far as known, then
// its state and who reported it.
QString subtituloDeMedicamento(const HcMedicamento& medicamento);

// What the patient takes first, then the rest, each part in the file's order.
std::vector<HcMedicamento> medicacionEnOrden(const std::vector<HcMedicamento>& medicamentos);

// "Finalizada · con adenda", "Finalizada", "Borrador" (a draft of `yo`, the signed-in user's
// id) or "Borrador de " and its author ("otro médico" when the file does not name one).
QString estadoDeConsulta(const HcConsulta& consulta, const QString& yo);

// A consultation's card line: when it was opened ("d MMM y, HH:mm"), the professional and its
// state, joined by " · "; what is not known is left out.
QString subtituloDeConsulta(const HcConsulta& consulta, const QString& yo);

// The description, with " (" + the relative + ")" for family history.
QString tituloDeAntecedente(const HcAntecedente& antecedente);
// Approximate date, state as written, who says so, and "revisado".
QString subtituloDeAntecedente(const HcAntecedente& antecedente);

// History entries of one kind under the kind's label (a kind the table does not know is its
// own label).
struct GrupoDeAntecedentes {
    QString tipo;
    QString titulo;
    std::vector<HcAntecedente> entradas;
};
// Grouped by kind, the groups in the order their kind first comes in the file, the entries in
// the file's order.
std::vector<GrupoDeAntecedentes> antecedentesPorTipo(const std::vector<HcAntecedente>& todos);

// What the summary and the history reach of the file.
struct AccionesDeListas {
    HistoriaRemoteDataSource& historia;
    EscritosDeFicha escritos;
    // Opens a consultation in its editor.
    std::function<void(const HcConsulta&)> abrir;
};

// The summary tab, a scrolling column of cards ("ficha-resumen"):
// - "resumen-alergias": add "resumen-anadir-alergia", "No tiene ninguna" "resumen-sin-alergias"
//   (while no allergy is active and the file does not already say there are none), the note
//   "resumen-alergias-nota" (only without any allergy), rows "resumen-alergia-" + id;
// - "resumen-medicacion": add "resumen-anadir-medicamento", the note "resumen-medicacion-nota"
//   (while nothing is taken), rows "resumen-medicamento-" + id;
// - "resumen-ultima-consulta" with "resumen-ultima-consulta-subtitulo", only with a finalised
//   consultation: the first one of the file; a tap opens it.
class ResumenDeFicha : public QScrollArea {
    Q_OBJECT
public:
    ResumenDeFicha(const HcFicha& ficha, AccionesDeListas acciones, QWidget* parent = nullptr);

private:
    QWidget* tarjetaDeAlergias(const HcFicha& ficha, QWidget* parent);
    QWidget* tarjetaDeMedicacion(const HcFicha& ficha, QWidget* parent);
    QWidget* tarjetaDeUltimaConsulta(const HcConsulta& consulta, QWidget* parent);

    QCoro::Task<void> anadirAlergia();
    QCoro::Task<void> corregirAlergia(HcAlergia alergia);
    QCoro::Task<void> sinAlergias();
    QCoro::Task<void> anadirMedicamento();
    QCoro::Task<void> corregirMedicamento(HcMedicamento medicamento);

    QString pacienteId_;
    AccionesDeListas acciones_;
};

// The consultations tab ("ficha-consultas"): without any, the empty state "consultas-vacio";
// otherwise a card "consulta-" + id for each, in the file's order, that opens it, with the PDF
// button "consulta-pdf-" + id on finalised ones.
class ConsultasDeFicha : public QScrollArea {
    Q_OBJECT
public:
    // `yo` is the signed-in user's id; `pdf` makes the PDF of the consultation of that id.
    ConsultasDeFicha(const HcFicha& ficha, std::function<void(const HcConsulta&)> abrir, QString yo,
                     std::function<void(const QString& consultaId)> pdf, QWidget* parent = nullptr);
};

// The medical history ("ficha-antecedentes"): the add button "antecedentes-anadir", the note
// "antecedentes-vacio" without entries, else each kind's title "antecedentes-grupo-" + kind
// and its rows "antecedente-" + id.
class AntecedentesDeFicha : public QScrollArea {
    Q_OBJECT
public:
    AntecedentesDeFicha(const HcFicha& ficha, AccionesDeListas acciones, QWidget* parent = nullptr);

private:
    QCoro::Task<void> anadir();
    QCoro::Task<void> corregir(HcAntecedente antecedente);

    QString pacienteId_;
    AccionesDeListas acciones_;
};
