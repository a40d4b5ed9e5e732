#pragma once

#include "core/utils/json.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppCard;
class Clock;
class FileSelector;
class HistoriaRemoteDataSource;
class QColor;
class QLabel;
class QPushButton;
class QVBoxLayout;
struct HcDocumento;
struct HcExamen;
struct HcFicha;
struct HcVacuna;
enum class Icono;

// How the lists of a patient file write: through the file, which reloads itself after every
// write that went through (or was queued) and shows a refusal's message in the message bar.
struct EscritosDeFicha {
    using Escrito = std::function<QCoro::Task<void>()>;
    using EscritoDeCampos = std::function<QCoro::Task<void>(Json campos)>;
    // Runs the write, then reloads.
    std::function<QCoro::Task<void>(Escrito)> hacer;
    // Asks why the entry is corrected; then runs the write with the fields plus "motivoCambio"
    // through hacer. Nothing happens when the reason is cancelled.
    std::function<QCoro::Task<void>(Json campos, EscritoDeCampos)> editar;
};

// "2024-03-09" as "09/03/2024"; any other text as it is.
QString fechaCorta(const QString& texto);

// "2 pendientes de resultado": the active exams still waiting for their result; none when
// there are none.
std::optional<QString> notaDePendientes(const std::vector<HcExamen>& examenes);

// The lines under an exam's name: kind, date, place and the "pendiente" / "con documento"
// marks on the first, then the result and its reading on their own lines when present.
QString subtituloDeExamen(const HcExamen& examen);

// The title of a vaccine's row: the vaccine, and " — " and the dose when there is one.
QString tituloDeVacuna(const HcVacuna& vacuna);
// The date (or the approximate one), the lot, the next dose and who says so.
QString subtituloDeVacuna(const HcVacuna& vacuna);

// The category, the date, who uploaded it and, while it waits to go up, that note.
QString subtituloDeDocumento(const HcDocumento& documento);

// What the documents tab takes: PDFs and pictures, up to 15 MB.
inline constexpr qint64 kMaximoDeDocumento = 15 * 1024 * 1024;
// The extensions offered by the open dialog.
QStringList extensionesDeDocumento();
// The media type of an accepted extension (lower case), none for any other.
std::optional<QString> mimePorExtension(const QString& extension);
// Why a picked file cannot go up: its kind, then its size; none when it can.
std::optional<QString> rechazoDeArchivo(const QString& extension, qint64 tamano);

// What a card of the file's lists shows.
struct RenglonClinico {
    QString clave;
    QString titulo;
    bool tachado = false;
    QString subtitulo;
    int lineas = 2;
};

// The leading glyph of a card ("fila-icono"), painted at the screen's pixel ratio; its colour
// stays as the property "tinta".
QLabel* glifoDelKit(Icono glifo, const QColor& color, QWidget* parent);

// A card of `dentro`: the glyph, the title over its subtitle, and what goes at its end; a tap
// (or Enter and Space once focused) runs `alPulsar`. The card is named `clave`, the title
// "<clave>-titulo" (struck through and dimmed when `tachado`) and the subtitle
// "<clave>-subtitulo".
AppCard* tarjetaClinica(const RenglonClinico& r, QLabel* icono, std::function<void()> alPulsar,
                        QWidget* alFinal, QWidget* dentro);

// The scrolling body of a tab: the column it fills, top-aligned, flush at the sides.
QVBoxLayout* cuerpoDePestana(QWidget* pestana);

// A card of a list, 10 px below what comes before it.
void ponerConEspacio(QVBoxLayout* columna, QWidget* tarjeta);

// The header row of a list in the file: an optional small note filling the left and a tonal
// "+" button with `etiqueta` on the right ("lista-nota", "lista-anadir").
class EncabezadoDeLista : public QWidget {
    Q_OBJECT
public:
    EncabezadoDeLista(const QString& etiqueta, std::function<void()> alPulsar,
                      const QString& nota = QString(), QWidget* parent = nullptr);

    QPushButton* boton() const { return boton_; }
    // Null without a note.
    QLabel* nota() const { return nota_; }

private:
    QPushButton* boton_ = nullptr;
    QLabel* nota_ = nullptr;
};

// What an empty list says, small and centred, 24 px below the header ("lista-vacia").
class ListaVacia : public QWidget {
    Q_OBJECT
public:
    explicit ListaVacia(const QString& texto, QWidget* parent = nullptr);

    QLabel* texto() const { return texto_; }

private:
    QLabel* texto_ = nullptr;
};

// The exams of the file: the pending note and "Examen", then one card per exam ("examen-" +
// id) that corrects it when tapped. Keys: "examenes", "examenes-vacia".
class ExamenesTab : public QWidget {
    Q_OBJECT
public:
    ExamenesTab(const HcFicha& ficha, HistoriaRemoteDataSource& historia, EscritosDeFicha escritos,
                const Clock& reloj, QWidget* parent = nullptr);
    ~ExamenesTab() override;

    EncabezadoDeLista* cabecera() const { return cabecera_; }

    QCoro::Task<void> anadir();
    QCoro::Task<void> corregir(QString id);

private:
    std::unique_ptr<HcFicha> ficha_;
    HistoriaRemoteDataSource& historia_;
    EscritosDeFicha escritos_;
    const Clock& reloj_;
    EncabezadoDeLista* cabecera_ = nullptr;
};

// The vaccines of the file: "Vacuna", then one row per vaccine ("vacuna-" + id) that corrects
// it when tapped. Keys: "vacunas", "vacunas-vacia".
class VacunasTab : public QWidget {
    Q_OBJECT
public:
    VacunasTab(const HcFicha& ficha, HistoriaRemoteDataSource& historia, EscritosDeFicha escritos,
               const Clock& reloj, QWidget* parent = nullptr);
    ~VacunasTab() override;

    EncabezadoDeLista* cabecera() const { return cabecera_; }

    QCoro::Task<void> anadir();
    QCoro::Task<void> corregir(QString id);

private:
    std::unique_ptr<HcFicha> ficha_;
    HistoriaRemoteDataSource& historia_;
    EscritosDeFicha escritos_;
    const Clock& reloj_;
    EncabezadoDeLista* cabecera_ = nullptr;
};

// The uploaded files of the patient: uploads PDFs and pictures, opens them from memory (the
// PDF viewer or the picture page) and corrects their data. Documents are never deleted.
// Keys: "documentos", "documentos-subir", "documentos-vacia"; per document "documento-" + id
// with "-abrir", "-abriendo" and "-datos" after it.
class DocumentosTab : public QWidget {
    Q_OBJECT
public:
    // Without a selector nothing can be picked or saved: the upload button is off.
    DocumentosTab(const HcFicha& ficha, HistoriaRemoteDataSource& historia,
                  EscritosDeFicha escritos, const Clock& reloj, FileSelector* selector,
                  QWidget* parent = nullptr);
    ~DocumentosTab() override;

    QPushButton* botonDeSubir() const { return subir_; }
    bool subiendo() const { return subiendo_; }
    // The id of the document being fetched to be seen.
    const std::optional<QString>& abriendo() const { return abriendo_; }

    QCoro::Task<void> subirArchivo();
    QCoro::Task<void> abrir(QString id);
    QCoro::Task<void> corregir(QString id);

private:
    struct Fila;

    const HcDocumento* documento(const QString& id) const;
    void ponerSubiendo(bool subiendo);
    void ponerAbriendo(const std::optional<QString>& id);

    std::unique_ptr<HcFicha> ficha_;
    HistoriaRemoteDataSource& historia_;
    EscritosDeFicha escritos_;
    const Clock& reloj_;
    FileSelector* selector_;
    bool subiendo_ = false;
    std::optional<QString> abriendo_;
    QPushButton* subir_ = nullptr;
    QWidget* giroDeSubir_ = nullptr;
    std::vector<std::unique_ptr<Fila>> filas_;
};
