/*
 * These tests sign in to the demo server, send it changes to the agenda, requests, patients,
 * services and professionals, and check that the other endpoints then agree. A typical test takes
 * a baseline through `leer`, sends a change through `mandar`, and reads again to compare the
 * difference, because the seeded data already holds appointments and totals. `leer` expects a 200,
 * while `mandar` hands the status back so that refusals can be tested too. Dates are counted from
 * today through `dia`, so expectations on sample records such as cita-212 are tied to an offset in
 * days. Steps within a test build on the state left by the ones before, so their order matters.
 */
#include "servidor_demo_prueba.h"

#include <deque>

namespace {

// The agenda over the seeded sample data, signed in as the demo's owner ("Ana Salazar").
class AgendaDemoTest : public ServidorDemoTest {
protected:
    // The base fixture comes first, then the sample data, and the sign-in last. The token must
    // exist before the first `leer` or `mandar`, since both send it.
    void SetUp() override {
        ServidorDemoTest::SetUp();
        conLosDatosDeMuestra();
        token_ = entrar();
    }

    // Kept until the test ends, so a loop may run over a part of it.
    const Json& leer(const QString& ruta) {
        // A status other than 200 is recorded as a failure with the route in its message, but the
        // body is still returned and the test goes on.
        Recibida recibida = enviar("GET", ruta, nullptr, token_);
        EXPECT_EQ(recibida.status, 200) << ruta.toStdString();
        // A range-for over `leer(...)["data"]` holds a reference into the body, not the body
        // itself. Returned by value, the body could be destroyed before the loop's first step;
        // stored here, it outlives the loop.
        return leidos_.emplace_back(std::move(recibida.cuerpo));
    }

    // Leaves the status for the caller to check, because many tests want a 400, 404 or 409.
    // Without a third argument the body is a null Json.
    Recibida mandar(const QByteArray& metodo, const QString& ruta, const Json& cuerpo = nullptr) {
        return enviar(metodo, ruta, cuerpo, token_);
    }

    // Gives an ISO date n days from today; a negative n is a day in the past, as in `dia(-3)`.
    static QString dia(int n) { return QDate::currentDate().addDays(n).toString(Qt::ISODate); }

    // Reads the day afresh on each call and returns a copy of one professional's entry. A copy
    // taken before a write therefore doesn't change; call again to see the effect.
    Json agendaDe(const QString& fecha, const std::string& profesionalId) {
        for (const Json& suya : leer("/api/admin/agenda/dia?fecha=" + fecha)["data"]["agenda"]) {
            if (suya["profesional"]["id"] == profesionalId) {
                return suya;
            }
        }
        // `ADD_FAILURE` is used because the fatal GoogleTest assertions only work in functions
        // that return void. The test carries on with an empty object.
        ADD_FAILURE() << "sin agenda de " << profesionalId;
        return Json::object();
    }

    // Tells whether an item of the list has this value under the key. An item without the key
    // reads as null, so it can only match when `valor` is null.
    static bool tiene(const Json& lista, const std::string& clave, const Json& valor) {
        return std::any_of(lista.begin(), lista.end(),
                           [&](const Json& item) { return item.value(clave, Json()) == valor; });
    }

    // The free hours are start times written as text, such as "18:30", so `hora` has to be in
    // exactly that form to be found.
    static bool libre(const Json& agenda, const std::string& hora) {
        const Json& libres = agenda["libres"];
        return std::find(libres.begin(), libres.end(), hora) != libres.end();
    }

    // The first day from the day after tomorrow on where the professional has a free hour.
    std::pair<QString, std::string> horaLibre(const std::string& profesionalId) {
        // Tries eight days in a row, offsets 2 to 9, which takes in every weekday whatever today
        // is. A professional with weekly hours and some room left is therefore found on the way.
        for (int n = 2; n < 10; ++n) {
            const Json agenda = agendaDe(dia(n), profesionalId);
            if (!agenda["libres"].empty()) {
                return {dia(n), agenda["libres"][0].get<std::string>()};
            }
        }
        ADD_FAILURE() << "sin horas libres";
        // The pair is empty here: a null date and an empty hour. The failure above has already
        // been recorded.
        return {};
    }

    // Takes the count from the month view rather than from the day's agenda, so comparing both
    // shows that the two views agree.
    int citasDelDia(const QString& fecha) {
        const QDate d = QDate::fromString(fecha, Qt::ISODate);
        const Json mes = leer(QStringLiteral("/api/admin/agenda/mes?anio=%1&mes=%2")
                                  .arg(d.year())
                                  .arg(d.month()))["data"];
        // A day without an entry in `citasPorDia` counts as 0, which lets callers compare before
        // and after even when the day started out empty.
        return mes["citasPorDia"].value(fecha.toStdString(), 0);
    }

    // Only the year and month of `d` matter; the answer covers that whole month. Callers pass a
    // date simply to pick the month it falls in.
    Json diasBloqueados(QDate d) {
        return leer(QStringLiteral("/api/admin/agenda/mes?anio=%1&mes=%2")
                        .arg(d.year())
                        .arg(d.month()))["data"]["diasBloqueados"];
    }

    // Rewrites an instant in UTC with milliseconds: 09:00 with offset -05:00 becomes
    // 14:00:00.000Z. Qt honours an offset in the text and takes the time as local when there is
    // none. Text that can't be parsed gives an empty string.
    static std::string enUtc(const Json& instante) {
        return QDateTime::fromString(QString::fromStdString(instante.get<std::string>()),
                                     Qt::ISODate)
            .toUTC()
            .toString(Qt::ISODateWithMs)
            .toStdString();
    }

    QByteArray token_;
    // A deque, because adding at its end leaves references to earlier elements valid. With a
    // vector, a `leer` inside a loop over an earlier answer could move that answer away from under
    // the loop.
    std::deque<Json> leidos_;
};

TEST_F(AgendaDemoTest, BookingFromTheGridTakesTheHourUntilItIsCancelled) {
    const auto [fecha, hora] = horaLibre("p1");
    // The day may already hold sample appointments, so later checks compare with this count: one
    // more after booking, the same again after cancelling.
    const int antes = citasDelDia(fecha);
    // The id is chosen by the caller, not by the server. That is what makes it possible to send
    // the same booking twice further down and have it recognised.
    const Json cita = {
        {"id", "cita-nueva"},    {"profesionalId", "p1"}, {"fecha", fecha.toStdString()},
        {"hora", hora},          {"duracionMin", 30},     {"paciente", "Rosa Quispe"},
        {"cedula", "1710034065"}};
    const Recibida apuntada = mandar("POST", "/api/admin/agenda/citas", cita);
    ASSERT_EQ(apuntada.status, 200);
    EXPECT_EQ(apuntada.cuerpo["data"]["id"], "cita-nueva");

    Json agenda = agendaDe(fecha, "p1");
    EXPECT_FALSE(libre(agenda, hora));
    ASSERT_TRUE(tiene(agenda["citas"], "id", "cita-nueva"));
    for (const Json& suya : agenda["citas"]) {
        EXPECT_FALSE(suya.contains("pendiente"));
        if (suya["id"] == "cita-nueva") {
            EXPECT_EQ(suya["desde"], hora);
            // The booking carries no `pacienteId`, only a name and a cedula. Finding pac-11 here
            // shows it was tied to a patient who already had a sheet.
            EXPECT_EQ(suya["pacienteId"], "pac-11");
        }
    }
    // The same appointment must now show in the month count, on the patient's sheet and among the
    // next ones, not just in the day's agenda.
    EXPECT_EQ(citasDelDia(fecha), antes + 1);
    EXPECT_TRUE(tiene(leer("/api/admin/pacientes/pac-11")["data"]["citas"], "id", "cita-nueva"));
    EXPECT_TRUE(tiene(leer("/api/admin/agenda/siguientes")["data"]["citas"], "id", "cita-nueva"));

    // The same hour again, and the same change sent again.
    Json otra = cita;
    // Only the id changes, so this is a different appointment wanting the same hour and has to be
    // refused with 409.
    otra["id"] = "cita-otra";
    const Recibida ocupada = mandar("POST", "/api/admin/agenda/citas", otra);
    EXPECT_EQ(ocupada.status, 409);
    EXPECT_EQ(ocupada.cuerpo["errors"]["hora"], "ocupada");
    // Resending the first booking with its own id succeeds, although the hour is taken, because it
    // is taken by that very appointment. The count on the next line shows that nothing was added.
    EXPECT_EQ(mandar("POST", "/api/admin/agenda/citas", cita).status, 200);
    EXPECT_EQ(citasDelDia(fecha), antes + 1);

    ASSERT_EQ(mandar("DELETE", "/api/admin/agenda/citas/cita-nueva").status, 200);
    agenda = agendaDe(fecha, "p1");
    EXPECT_TRUE(libre(agenda, hora));
    EXPECT_FALSE(tiene(agenda["citas"], "id", "cita-nueva"));
    EXPECT_EQ(citasDelDia(fecha), antes);
    // Cancelling doesn't make the appointment vanish: it leaves the day and joins the list of
    // those whose patient still has to be told.
    EXPECT_TRUE(tiene(leer("/api/admin/agenda/sin-avisar")["data"], "id", "cita-nueva"));
    EXPECT_EQ(mandar("DELETE", "/api/admin/agenda/citas/no-existe").status, 404);
}

TEST_F(AgendaDemoTest, ARequestBookedLeavesTheNewOnesAndItsSlotEveryAnswer) {
    const QString semana = "?desde=" + dia(2) + "&hasta=" + dia(8);
    const Json huecos = leer("/api/admin/citas/sol-101/huecos" + semana)["data"];
    // The slots offered for a request may belong to several professionals. The test needs one of
    // p1's, because it later looks in p1's agenda and tries to give the same hour away again.
    const auto delPrimero = std::find_if(huecos.begin(), huecos.end(),
                                         [](const Json& h) { return h["profesionalId"] == "p1"; });
    ASSERT_NE(delPrimero, huecos.end());
    const Json hueco = *delPrimero;
    // Kept as a number before booking, so the later check can ask for exactly one pending request
    // fewer.
    const int pendientes = leer("/api/admin/citas/pendientes")["data"]["pendientes"];

    // The start goes out in UTC, while the checks below compare with `hueco["inicio"]` as the
    // server wrote it. The server has to treat both forms as the same instant.
    const Recibida dada = mandar("POST", "/api/admin/citas/sol-101/agendar",
                                 {{"profesionalId", "p1"}, {"inicio", enUtc(hueco["inicio"])}});
    ASSERT_EQ(dada.status, 200) << dada.cuerpo.dump();
    // `cuando` is a sentence meant for people, so the test only looks for the words between day
    // and hour and not for a full text that changes with the date.
    EXPECT_TRUE(dada.cuerpo["data"]["cuando"].get<std::string>().find(" a las ") !=
                std::string::npos);

    EXPECT_FALSE(tiene(leer("/api/admin/citas?estado=nueva")["data"], "id", "sol-101"));
    const Json pendientesDespues = leer("/api/admin/citas/pendientes")["data"];
    EXPECT_EQ(pendientesDespues["pendientes"], pendientes - 1);
    EXPECT_FALSE(tiene(pendientesDespues["solicitudes"], "id", "sol-101"));
    for (const Json& atendida : leer("/api/admin/citas?estado=atendida")["data"]) {
        if (atendida["id"] == "sol-101") {
            EXPECT_EQ(atendida["profesional"], "Dra. Ana Salazar");
            EXPECT_EQ(atendida["atendidaPor"], "Ana Salazar");
        }
    }
    // The hour must be gone from the slots of the booked request itself and of two others. The
    // match is on the start alone, whoever the slot belongs to.
    for (const char* otra : {"sol-101", "sol-102", "sol-104"}) {
        EXPECT_FALSE(
            tiene(leer(QStringLiteral("/api/admin/citas/%1/huecos").arg(otra) + semana)["data"],
                  "inicio", hueco["inicio"]))
            << otra;
    }
    // The first ten characters are the date in the offset the server wrote. Taking them from the
    // UTC form could give the wrong day: 20:00 at -05:00 is already 01:00 of the next day in UTC.
    const QString fecha = QString::fromStdString(hueco["inicio"].get<std::string>().substr(0, 10));
    EXPECT_TRUE(tiene(agendaDe(fecha, "p1")["citas"], "paciente", "Ana Lucía Vera Espinoza"));

    // A second request asking for the slot just given gets the same 409 and the same `errors.hora`
    // as a clash in the grid.
    const Recibida ocupada = mandar("POST", "/api/admin/citas/sol-104/agendar",
                                    {{"profesionalId", "p1"}, {"inicio", enUtc(hueco["inicio"])}});
    EXPECT_EQ(ocupada.status, 409);
    EXPECT_EQ(ocupada.cuerpo["errors"]["hora"], "ocupada");
}

TEST_F(AgendaDemoTest, AProposalIsBookedWhenConfirmed) {
    // sol-105's patient accepted the sample's proposal; sol-102 gets one now.
    const Json huecos =
        leer("/api/admin/citas/sol-102/huecos?desde=" + dia(3) + "&hasta=" + dia(9))["data"];
    ASSERT_FALSE(huecos.empty());
    // Any professional will do here, so the later checks read the id and name from the slot
    // instead of assuming p1.
    const Json hueco = huecos[0];
    // Unlike booking, a proposal sends the end of the slot as well as its start.
    const Recibida propuesta = mandar("POST", "/api/admin/citas/sol-102/proponer",
                                      {{"profesionalId", hueco["profesionalId"]},
                                       {"inicio", enUtc(hueco["inicio"])},
                                       {"fin", enUtc(hueco["fin"])}});
    ASSERT_EQ(propuesta.status, 200);
    // A proposal alone doesn't settle the request: it is looked up among the new ones, now
    // carrying the professional proposed and the time it was sent.
    for (const Json& solicitud : leer("/api/admin/citas?estado=nueva")["data"]) {
        if (solicitud["id"] == "sol-102") {
            EXPECT_EQ(solicitud["propuesta"]["profesional"], hueco["profesional"]);
            EXPECT_TRUE(solicitud["propuesta"].contains("mandadaAt"));
        }
    }
    // One proposal was made just now and the other came with the samples. Both must be confirmable
    // in the same way, without a body.
    for (const char* id : {"sol-102", "sol-105"}) {
        EXPECT_EQ(mandar("POST", QStringLiteral("/api/admin/citas/%1/confirmar").arg(id)).status,
                  200)
            << id;
    }
    const Json nuevas = leer("/api/admin/citas?estado=nueva")["data"];
    EXPECT_FALSE(tiene(nuevas, "id", "sol-102"));
    EXPECT_FALSE(tiene(nuevas, "id", "sol-105"));
    const QString fecha = QString::fromStdString(hueco["inicio"].get<std::string>().substr(0, 10));
    EXPECT_TRUE(
        tiene(agendaDe(fecha, hueco["profesionalId"])["citas"], "paciente", "María Torres Guamán"));
    // This is sol-105's appointment: the sample proposal was for p1, five days from today at
    // 08:30.
    EXPECT_TRUE(tiene(agendaDe(dia(5), "p1")["citas"], "desde", "08:30"));
    // This test made no proposal for sol-101, and confirming it has to be refused with 409.
    EXPECT_EQ(mandar("POST", "/api/admin/citas/sol-101/confirmar").status, 409);

    // A request's state by hand: who attended it is noted, and it moves between the lists.
    ASSERT_EQ(mandar("PATCH", "/api/admin/citas/sol-103", {{"estado", "atendida"}}).status, 200);
    for (const Json& solicitud : leer("/api/admin/citas?estado=atendida")["data"]) {
        if (solicitud["id"] == "sol-103") {
            EXPECT_EQ(solicitud["atendidaPor"], "Ana Salazar");
        }
    }
    EXPECT_FALSE(
        tiene(leer("/api/admin/citas/pendientes")["data"]["solicitudes"], "id", "sol-103"));
}

TEST_F(AgendaDemoTest, MarkingAttendanceMovesTheHistoryAndThePatientSheet) {
    // The server names one outcome in three ways, and each case lists them together. For a patient
    // who came, the appointment's state is "cumplida", the history total is "cumplidas" and the
    // patient's summary key is "vino".
    struct Caso {
        const char* cita;
        const char* paciente;
        bool vino;
        const char* estado;
        // Key under `meta.totales` in the history that must go up by one.
        const char* total;
        // Key in the `resumen` of the patient's sheet that must go up by one.
        const char* delResumen;
    };
    for (const Caso& caso :
         {Caso{"cita-181", "pac-11", true, "cumplida", "cumplidas", "vino"},
          Caso{"cita-171", "pac-17", false, "no_vino", "no_vinieron", "noVino"}}) {
        // Adds the appointment's id to any failure message, since both cases run through the same
        // lines.
        SCOPED_TRACE(caso.cita);
        // Read again in each round, because the first case has already lowered the unmarked total
        // by the time the second one starts.
        const Json antes = leer("/api/admin/agenda/historial?estado=sin_marcar&pagina=1");
        ASSERT_TRUE(tiene(antes["data"], "id", caso.cita));
        const Json totales = antes["meta"]["totales"];
        const Json resumen =
            leer(QStringLiteral("/api/admin/pacientes/%1").arg(caso.paciente))["data"]["resumen"];

        ASSERT_EQ(
            mandar("PATCH", QStringLiteral("/api/admin/agenda/citas/%1/asistencia").arg(caso.cita),
                   {{"vino", caso.vino}})
                .status,
            200);

        const Json despues = leer("/api/admin/agenda/historial?estado=sin_marcar&pagina=1");
        EXPECT_FALSE(tiene(despues["data"], "id", caso.cita));
        // Marking moves an appointment from one total to another: unmarked loses one and the
        // outcome's total gains one. The patient's summary below has to move in the same way.
        EXPECT_EQ(despues["meta"]["totales"]["sin_marcar"], totales["sin_marcar"].get<int>() - 1);
        EXPECT_EQ(despues["meta"]["totales"][caso.total], totales[caso.total].get<int>() + 1);
        for (const Json& item :
             leer(QStringLiteral("/api/admin/agenda/historial?estado=%1&pagina=1")
                      .arg(caso.estado))["data"]) {
            EXPECT_EQ(item["estado"], caso.estado);
            if (item["id"] == caso.cita) {
                EXPECT_EQ(item["marcadaPor"], "Ana Salazar");
            }
        }
        const Json ficha =
            leer(QStringLiteral("/api/admin/pacientes/%1").arg(caso.paciente))["data"];
        EXPECT_EQ(ficha["resumen"]["sinMarcar"], resumen["sinMarcar"].get<int>() - 1);
        EXPECT_EQ(ficha["resumen"][caso.delResumen], resumen[caso.delResumen].get<int>() + 1);
        for (const Json& suya : ficha["citas"]) {
            if (suya["id"] == caso.cita) {
                EXPECT_EQ(suya["estado"], caso.estado);
            }
        }
    }
    // `vino` must be a boolean; the text "si" is refused with 400.
    EXPECT_EQ(
        mandar("PATCH", "/api/admin/agenda/citas/cita-181/asistencia", {{"vino", "si"}}).status,
        400);
    // The search is typed in lower case and still has to find "Rosa Quispe", so it ignores case.
    const Json buscada =
        leer("/api/admin/agenda/historial?estado=todas&pagina=1&buscar=quispe")["data"];
    // Without this, the loop below would pass over an empty result and prove nothing.
    ASSERT_FALSE(buscada.empty());
    for (const Json& item : buscada) {
        EXPECT_EQ(item["paciente"], "Rosa Quispe");
    }
}

TEST_F(AgendaDemoTest, BlockedDaysAgreeEverywhereAndCancelWhatTheyCover) {
    // The samples: every day of every block is red in its month, and no other.
    const auto bloqueadosSegunLaLista = [&](QDate mes) {
        // A set, because blocks may overlap, for instance one of each professional on the same
        // day, and the day should count once.
        std::set<std::string> dias;
        for (const Json& bloqueo : leer("/api/admin/agenda/bloqueos")["data"]) {
            for (QDate d = QDate::fromString(QString::fromStdString(bloqueo["desde"]), Qt::ISODate);
                 d <= QDate::fromString(QString::fromStdString(bloqueo["hasta"]), Qt::ISODate);
                 d = d.addDays(1)) {
                if (d.month() == mes.month() && d.year() == mes.year()) {
                    dias.insert(d.toString(Qt::ISODate).toStdString());
                }
            }
        }
        return dias;
    };
    const QDate hoy = QDate::currentDate();
    // `addMonths` falls back to the last day when the next month is shorter, so the second date is
    // in the following month even when today is the 31st.
    for (const QDate mes : {hoy, hoy.addMonths(1)}) {
        const Json rojos = diasBloqueados(mes);
        EXPECT_EQ(std::set<std::string>(rojos.begin(), rojos.end()), bloqueadosSegunLaLista(mes));
    }

    // Day 3 holds cita-212 (and cita-180, already cancelled): the block waits for its count.
    const Json cuerpo = {{"profesionalId", nullptr},
                         {"desde", dia(3).toStdString()},
                         {"hasta", dia(4).toStdString()},
                         {"motivo", "Inventario"}};
    const Recibida negada = mandar("POST", "/api/admin/agenda/bloqueos", cuerpo);
    ASSERT_EQ(negada.status, 409);
    EXPECT_EQ(negada.cuerpo["message"], "Hay 1 cita esos días.");
    Json confirmado = cuerpo;
    // The count must be the one the refusal reported. Sending 1 tells the server that the caller
    // knows one appointment will be cancelled.
    confirmado["confirmoCitas"] = 1;
    const Recibida hecho = mandar("POST", "/api/admin/agenda/bloqueos", confirmado);
    ASSERT_EQ(hecho.status, 200);
    EXPECT_EQ(hecho.cuerpo["data"]["canceladas"], 1);
    EXPECT_EQ(hecho.cuerpo["data"]["hayQueLlamar"].size(), 1u);
    EXPECT_TRUE(tiene(leer("/api/admin/agenda/sin-avisar")["data"], "id", "cita-212"));

    const Json lista = leer("/api/admin/agenda/bloqueos")["data"];
    // Three with the new one, so the samples are expected to bring two blocks.
    EXPECT_EQ(lista.size(), 3u);
    // Days 3 and 4 can fall in different months when today is near a month's end, so the month of
    // each is checked.
    for (const QDate mes : {hoy.addDays(3), hoy.addDays(4)}) {
        const Json rojos = diasBloqueados(mes);
        EXPECT_EQ(std::set<std::string>(rojos.begin(), rojos.end()), bloqueadosSegunLaLista(mes));
    }
    for (const char* profesional : {"p1", "p2"}) {
        const Json agenda = agendaDe(dia(3), profesional);
        EXPECT_TRUE(agenda["libres"].empty());
        EXPECT_TRUE(agenda["citas"].empty());
        // Fatal, because the next line reads the first element.
        ASSERT_EQ(agenda["bloqueos"].size(), 1u);
        EXPECT_EQ(agenda["bloqueos"][0]["motivo"], "Inventario");
    }

    const std::string id = hecho.cuerpo["data"]["id"];
    ASSERT_EQ(mandar("DELETE", QString::fromStdString("/api/admin/agenda/bloqueos/" + id)).status,
              200);
    const Json rojos = diasBloqueados(hoy.addDays(3));
    // Day 3 must be free of blocks again, which also relies on no sample block covering it.
    EXPECT_EQ(std::count(rojos.begin(), rojos.end(), dia(3).toStdString()), 0);
    EXPECT_TRUE(agendaDe(dia(3), "p1")["bloqueos"].empty());

    // One professional's block leaves the other's day open.
    ASSERT_EQ(mandar("POST", "/api/admin/agenda/bloqueos",
                     {{"profesionalId", "p1"},
                      {"desde", dia(6).toStdString()},
                      {"hasta", dia(6).toStdString()}})
                  .status,
              200);
    EXPECT_FALSE(agendaDe(dia(6), "p1")["bloqueos"].empty());
    EXPECT_TRUE(agendaDe(dia(6), "p2")["bloqueos"].empty());
}

TEST_F(AgendaDemoTest, TheSamplesAgreeWithOneAnother) {
    // Nothing the server sends is waiting to be uploaded.
    const Json dias =
        leer("/api/admin/agenda/dias?desde=" + dia(-3) + "&hasta=" + dia(27))["data"]["dias"];
    // Both ends count: from -3 to 27 there are 27 + 3 + 1 = 31 days.
    EXPECT_EQ(dias.size(), 31u);
    for (const Json& d : dias) {
        for (const Json& agenda : d["agenda"]) {
            for (const Json& cita : agenda["citas"]) {
                EXPECT_FALSE(cita.contains("pendiente")) << cita.dump();
            }
        }
    }
    // From 0 to 40 there are 41 days, more than the server gives in one answer. `enviar` is called
    // directly because `leer` would report the 400 as a failure.
    EXPECT_EQ(enviar("GET", "/api/admin/agenda/dias?desde=" + dia(0) + "&hasta=" + dia(40), nullptr,
                     token_)
                  .status,
              400);

    // Every patient listed has a sheet, alone and in a batch.
    QStringList ids;
    for (const Json& paciente : leer("/api/admin/pacientes")["data"]) {
        ids << QString::fromStdString(paciente["id"]);
        // The result isn't used: the check is the 200 that `leer` expects for each sheet.
        leer(QString::fromStdString("/api/admin/pacientes/" + paciente["id"].get<std::string>()));
    }
    // The batch must return as many sheets as ids asked for, so one missing or repeated sheet
    // shows up as a different size.
    EXPECT_EQ(leer("/api/admin/pacientes/fichas?ids=" + ids.join(u','))["data"]["fichas"].size(),
              std::size_t(ids.size()));
    EXPECT_EQ(leer("/api/admin/pacientes?buscar=quispe")["data"].size(), 1u);

    // One list of requests under every filter, each with its slots.
    std::set<std::string> porEstado;
    for (const char* estado : {"nueva", "atendida", "descartada"}) {
        for (const Json& solicitud :
             leer(QStringLiteral("/api/admin/citas?estado=%1").arg(estado))["data"]) {
            EXPECT_EQ(solicitud["estado"], estado);
            porEstado.insert(solicitud["id"]);
        }
    }
    std::set<std::string> todas;
    for (const Json& solicitud : leer("/api/admin/citas?estado=todas")["data"]) {
        todas.insert(solicitud["id"]);
        // Asked without a date range, which the server has to accept for each request, whatever
        // its state.
        const Json huecos = leer(QString::fromStdString(
            "/api/admin/citas/" + solicitud["id"].get<std::string>() + "/huecos"));
        EXPECT_TRUE(huecos["data"].is_array());
        EXPECT_TRUE(huecos["meta"].contains("tope"));
    }
    // Equal sets mean that the three filters together cover the whole list, with no request in
    // some other state and none missing from "todas".
    EXPECT_EQ(todas, porEstado);
    EXPECT_TRUE(todas.contains("sol-105"));
    EXPECT_TRUE(todas.contains("sol-106"));

    // The preload's own reads.
    EXPECT_TRUE(leer("/api/admin/agenda/proximas")["data"]["citas"].is_array());
    EXPECT_EQ(leer("/api/admin/agenda/sede")["data"]["id"], "sede-1");
}

TEST_F(AgendaDemoTest, TheAgendasOtherWritesShowOnTheNextRead) {
    // Notices of an appointment grow; a patient told leaves the list to phone.
    ASSERT_EQ(mandar("POST", "/api/admin/agenda/citas/cita-201/avisos",
                     {{"texto", "Llega 10 minutos antes."}})
                  .status,
              200);
    const Json avisos = leer("/api/admin/agenda/citas/cita-201/avisos")["data"];
    // The samples are expected to hold two notices for this appointment. The new one goes at the
    // end, which is why index 2 is read next.
    ASSERT_EQ(avisos.size(), 3u);
    EXPECT_EQ(avisos[2]["quien"], "Ana Salazar");
    ASSERT_EQ(mandar("POST", "/api/admin/agenda/citas/cita-180/avisado").status, 200);
    EXPECT_FALSE(tiene(leer("/api/admin/agenda/sin-avisar")["data"], "id", "cita-180"));

    // Reminders.
    ASSERT_EQ(mandar("POST", "/api/admin/agenda/recordatorios/rec-5/enviar").status, 200);
    ASSERT_EQ(mandar("POST", "/api/admin/agenda/recordatorios/rec-2/a-mano").status, 200);
    for (const Json& r : leer("/api/admin/agenda/recordatorios?horas=24")["data"]) {
        if (r["id"] == "rec-5") {
            EXPECT_EQ(r["yaAvisado"], true);
            // Sending the reminder has to clear an earlier sending error, not just mark the
            // patient as told.
            EXPECT_FALSE(r.contains("errorEnvio"));
        }
        if (r["id"] == "rec-2") {
            EXPECT_EQ(r["yaAMano"], true);
        }
    }

    // Working hours: a Sunday range for p1 opens that day, then goes.
    int n = 1;
    // Qt counts Sunday as 7, while the server's `diaSemana` below uses 0 for it. Starting at 1
    // means that on a Sunday the loop stops at the next one, seven days on, and not today.
    while (QDate::currentDate().addDays(n).dayOfWeek() != 7) {
        ++n;
    }
    const QString domingo = dia(n);
    ASSERT_EQ(mandar("POST", "/api/admin/agenda/horarios",
                     {{"profesionalId", "p1"},
                      {"diaSemana", 0},
                      {"desde", "18:00"},
                      {"hasta", "19:00"},
                      {"_id", "h-dom"}})
                  .status,
              200);
    // An hour from 18:00 to 19:00 holds two half-hour starts. The end itself isn't offered, so
    // cutting the range to 18:30 leaves only 18:00.
    EXPECT_EQ(agendaDe(domingo, "p1")["libres"], Json({"18:00", "18:30"}));
    // Only `hasta` is sent; the start of the range has to stay as it was.
    ASSERT_EQ(mandar("PUT", "/api/admin/agenda/horarios/h-dom", {{"hasta", "18:30"}}).status, 200);
    EXPECT_EQ(agendaDe(domingo, "p1")["libres"], Json({"18:00"}));
    ASSERT_EQ(mandar("DELETE", "/api/admin/agenda/horarios/h-dom").status, 200);
    EXPECT_TRUE(agendaDe(domingo, "p1")["tramos"].empty());
    EXPECT_EQ(
        mandar("POST", "/api/admin/agenda/horarios",
               {{"profesionalId", "p9"}, {"diaSemana", 1}, {"desde", "09:00"}, {"hasta", "10:00"}})
            .status,
        404);

    // Services live in the professional and in the invoicing list; the booking page lists them.
    const auto servicioDe = [&](const std::string& id) {
        for (const Json& p : leer("/api/admin/agenda")["data"]["profesionales"]) {
            for (const Json& s : p["servicios"]) {
                if (s["id"] == id) {
                    return s;
                }
            }
        }
        return Json();
    };
    ASSERT_EQ(mandar("POST", "/api/admin/servicios",
                     {{"_id", "s-9"},
                      {"profesionalId", "p2"},
                      {"nombre", "Limpieza"},
                      {"duracionMin", 40},
                      {"precioCents", 2750},
                      {"modalidad", "presencial"}})
                  .status,
              200);
    EXPECT_EQ(servicioDe("s-9")["nombre"], "Limpieza");
    EXPECT_TRUE(tiene(leer("/api/admin/servicios")["data"], "id", "s-9"));
    ASSERT_EQ(mandar("PUT", "/api/admin/servicios/s-9",
                     {{"nombre", "Limpieza dental"}, {"precioCents", 3000}})
                  .status,
              200);
    EXPECT_EQ(servicioDe("s-9")["precioCents"], 3000);
    EXPECT_TRUE(tiene(leer("/api/admin/servicios")["data"], "nombre", "Limpieza dental"));
    // The booking page gives the price in whole units and the other lists in cents: 3000 cents
    // become 30.
    EXPECT_TRUE(tiene(leer("/api/admin/pagina-citas")["data"]["servicios"], "precio", 30));

    // The booking page keeps what it was not sent.
    const Recibida pagina = mandar("PUT", "/api/admin/pagina-citas",
                                   {{"subdominio", "aurora"},
                                    {"nombre", "Aurora"},
                                    {"servicios", {{{"id", "s-9"}, {"enPagina", false}}}}});
    ASSERT_EQ(pagina.status, 200);
    // The same checks run on the answer to the change and on a fresh read, so the server can't
    // answer one thing and keep another.
    for (const Json& ajustes : {pagina.cuerpo["data"], leer("/api/admin/pagina-citas")["data"]}) {
        // What is sent as `nombre` comes back as `nombrePropio`.
        EXPECT_EQ(ajustes["nombrePropio"], "Aurora");
        EXPECT_EQ(ajustes["direccion"], "https://aurora.citas.velarix.ec");
        EXPECT_EQ(ajustes["lema"], "Medicina familiar y pediatría en Quito");
        EXPECT_EQ(ajustes["temas"].size(), 2u);
        EXPECT_TRUE(tiene(ajustes["servicios"], "id", "s-1"));
        for (const Json& s : ajustes["servicios"]) {
            // s-9 was just taken off the page and s-3 is off it in the samples. The others weren't
            // mentioned in the change and must still be shown.
            EXPECT_EQ(s["enPagina"], s["id"] != "s-9" && s["id"] != "s-3") << s.dump();
        }
    }
    ASSERT_EQ(mandar("DELETE", "/api/admin/servicios/s-9").status, 200);
    EXPECT_TRUE(servicioDe("s-9").is_null());
    EXPECT_FALSE(tiene(leer("/api/admin/servicios")["data"], "id", "s-9"));

    // Specialities: a new one starts active and empty; assigning it reaches the professionals.
    const Recibida nueva =
        mandar("POST", "/api/admin/especialidades", {{"nombre", "Pediatría infantil"}});
    ASSERT_EQ(nueva.status, 200);
    EXPECT_EQ(nueva.cuerpo["data"]["activa"], true);
    EXPECT_TRUE(nueva.cuerpo["data"]["profesionales"].empty());
    // The list sent replaces the whole one. p1 isn't in it, so it leaves `profesionales` and has
    // to appear under `antiguos` instead of being lost.
    ASSERT_EQ(
        mandar("PUT", "/api/admin/especialidades/esp-1/profesionales", {{"profesionalIds", {"p2"}}})
            .status,
        200);
    for (const Json& e : leer("/api/admin/especialidades")["data"]) {
        if (e["id"] == "esp-1") {
            EXPECT_EQ(e["profesionales"],
                      Json::parse(R"([{"id":"p2","nombre":"Dr. Luis Paredes"}])"));
            EXPECT_TRUE(tiene(e["antiguos"], "id", "p1"));
        }
    }
    for (const Json& p : leer("/api/admin/agenda")["data"]["profesionales"]) {
        const Json& suyas = p["especialidades"];
        // Counting, rather than just searching, also catches a speciality added twice to p2.
        EXPECT_EQ(std::count(suyas.begin(), suyas.end(), "Medicina general"),
                  p["id"] == "p2" ? 1 : 0);
    }

    // A new patient has a sheet, a row and a contact.
    ASSERT_EQ(mandar("POST", "/api/admin/pacientes",
                     {{"id", "pac-90"},
                      {"nombre", "Elena Ríos"},
                      {"cedula", "1700000001"},
                      {"contacto", "0990000001"}})
                  .status,
              200);
    const Json ficha = leer("/api/admin/pacientes/pac-90")["data"];
    EXPECT_EQ(ficha["nombre"], "Elena Ríos");
    EXPECT_EQ(ficha["resumen"]["sinMarcar"], 0);
    EXPECT_TRUE(ficha["citas"].empty());
    EXPECT_TRUE(tiene(leer("/api/admin/pacientes")["data"], "id", "pac-90"));
    EXPECT_TRUE(tiene(leer("/api/admin/agenda/contactos?buscar=")["data"], "cedula", "1700000001"));
    // For pac-90 there is no conversation to open and the call is refused, while pac-91 below is
    // led to c-101, which already exists.
    EXPECT_EQ(mandar("POST", "/api/admin/pacientes/pac-90/whatsapp").status, 409);
    ASSERT_EQ(mandar("POST", "/api/admin/pacientes",
                     {{"id", "pac-91"}, {"nombre", "María Torres"}, {"contacto", "0987654321"}})
                  .status,
              200);
    EXPECT_EQ(
        mandar("POST", "/api/admin/pacientes/pac-91/whatsapp").cuerpo["data"]["conversationId"],
        "c-101");
}

TEST_F(AgendaDemoTest, AProfessionalsRemovalCancelsWhatIsToCome) {
    const int seCaen = leer("/api/admin/agenda/profesionales/p2/lo-que-se-cae")["data"]["citas"];
    // Fatal, because the next call needs a count that is wrong by one, and `seCaen - 1` would be
    // negative if nothing were due to be cancelled.
    ASSERT_GT(seCaen, 0);
    EXPECT_EQ(
        mandar("POST", "/api/admin/agenda/profesionales/p2/baja", {{"confirmoCitas", seCaen - 1}})
            .status,
        409);
    // The refused attempt must have changed nothing, so the count read before it is still the
    // right one to confirm.
    const Recibida baja =
        mandar("POST", "/api/admin/agenda/profesionales/p2/baja", {{"confirmoCitas", seCaen}});
    ASSERT_EQ(baja.status, 200);
    EXPECT_EQ(baja.cuerpo["data"]["canceladas"], seCaen);
    EXPECT_EQ(leer("/api/admin/agenda/profesionales/p2/lo-que-se-cae")["data"]["citas"], 0);
    for (const Json& agenda : leer("/api/admin/agenda/dia?fecha=" + dia(3))["data"]["agenda"]) {
        EXPECT_NE(agenda["profesional"]["id"], "p2");
    }
}

TEST_F(AgendaDemoTest, AProfessionalsSettingsLiveInTheAgenda) {
    // Reads the agenda again on each call, so it shows the professional after the latest change.
    // It returns a copy, or null if the id isn't there.
    const auto profesional = [&](const std::string& id) {
        for (const Json& p : leer("/api/admin/agenda")["data"]["profesionales"]) {
            if (p["id"] == id) {
                return p;
            }
        }
        return Json();
    };
    // Returns the ids in one of a speciality's two lists, "profesionales" for those who have it
    // now or "antiguos" for those who had it. An unknown speciality gives an empty set.
    const auto quienes = [&](const char* especialidad, const char* lista) {
        std::set<std::string> ids;
        for (const Json& e : leer("/api/admin/especialidades")["data"]) {
            if (e["id"] == especialidad) {
                for (const Json& quien : e[lista]) {
                    ids.insert(quien["id"]);
                }
            }
        }
        return ids;
    };
    const Recibida alta =
        mandar("POST", "/api/admin/agenda/profesionales",
               {{"nombre", "Dra. Rita Molina"}, {"especialidades", {"Pediatría"}}});
    ASSERT_EQ(alta.status, 200);
    // Here the server assigns the id, so it is taken from the answer and used in the routes that
    // follow.
    const std::string id = alta.cuerpo["data"]["id"];
    EXPECT_EQ(profesional(id)["nombre"], "Dra. Rita Molina");
    EXPECT_TRUE(quienes("esp-2", "profesionales").contains(id));

    ASSERT_EQ(
        mandar("PUT", QString::fromStdString("/api/admin/agenda/profesionales/" + id + "/ficha"),
               {{"nombre", "Dra. Rita Molina"}, {"especialidades", {"Nutrición"}}})
            .status,
        200);
    // The sheet names specialities by their text, and the server has to turn that into the right
    // lists: leaving "Pediatría" moves the professional to esp-2's `antiguos`, and "Nutrición"
    // adds them to esp-4.
    EXPECT_FALSE(quienes("esp-2", "profesionales").contains(id));
    EXPECT_TRUE(quienes("esp-2", "antiguos").contains(id));
    EXPECT_TRUE(quienes("esp-4", "profesionales").contains(id));

    struct Caso {
        const char* metodo;
        // Appended to the professional's own route; an empty one addresses the professional
        // itself.
        const char* ruta;
        Json cuerpo;
        const char* campo;
        Json esperado;
    };
    // The cases run in order on the same professional: the calendar is connected before it is
    // removed, so the last case really has something to undo. For the consultation only the
    // duration is sent, and the price is expected to read 0.
    const std::vector<Caso> casos = {
        {"PUT",
         "/consulta",
         {{"duracionMin", 20}},
         "consulta",
         {{"duracionMin", 20}, {"precioCents", 0}}},
        {"PUT", "", {{"avisoMin", 15}}, "avisoMin", 15},
        {"POST", "/calendario", nullptr, "tieneCalendario", true},
        {"DELETE", "/calendario", nullptr, "tieneCalendario", false},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(std::string(caso.metodo) + caso.ruta);
        const Recibida r =
            mandar(caso.metodo,
                   QString::fromStdString("/api/admin/agenda/profesionales/" + id) + caso.ruta,
                   caso.cuerpo);
        ASSERT_EQ(r.status, 200);
        // The change is checked in the agenda's general read, not in the answer to the call that
        // made it.
        EXPECT_EQ(profesional(id)[caso.campo], caso.esperado);
    }
    ASSERT_EQ(mandar("PUT", "/api/admin/agenda/recordatorio", {{"horas", 12}}).status, 200);
    EXPECT_EQ(leer("/api/admin/agenda")["data"]["recordatorioHoras"], 12);
    EXPECT_EQ(
        mandar("PUT", "/api/admin/agenda/profesionales/p9/consulta", {{"duracionMin", 20}}).status,
        404);
}

}  // namespace
