// The change record: one row of COMUNICACIONES, the unit every piece of data travels in
// between this site, the central server and the other sites. Its shape (the members and
// their positions), its codes and the reading of one member of a received record live
// here, for the agent's queue and for the hub alike. The table codes are in
// queue/tablas_registro.h.
#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class JsonValor;

namespace registroCambio {

// The central server's site identifier: fifteen zeros, which no site may equal.
inline constexpr const char* kServidorCentral = "000000000000000";
inline QString servidorCentral() { return QString::fromLatin1(kServidorCentral); }

// Positions of the members in nombres() (and of the columns after `id` in COMUNICACIONES).
inline constexpr int kServicio = 0;
inline constexpr int kTabla = 1;
inline constexpr int kOrigen = 2;
inline constexpr int kDestino = 3;
inline constexpr int kFuncion = 4;
inline constexpr int kEnviado = 5;
inline constexpr int kCampo1 = 6;
// Campo1 .. Campo40: the payload.
inline constexpr int kCampos = 40;
// Servicio .. Enviado and Campo1 .. Campo40.
inline constexpr int kMiembros = kCampo1 + kCampos;

// Codes of Servicio.
inline constexpr int kServicioAcuse = 0;      // acknowledgement of the record named in Campo1
inline constexpr int kServicioSolicitud = 1;  // request for the table Tabla
inline constexpr int kServicioFila = 2;       // row image of the table Tabla
inline constexpr int kServicioPeticion = 4;   // service request to the central server

// Codes of Funcion (compared as text, case-sensitive).
inline constexpr const char* kFuncionAlta = "A";      // add, or change where the row exists
inline constexpr const char* kFuncionBaja = "E";      // delete (order rows: mark)
inline constexpr const char* kFuncionRetirado = "X";  // never applied; purged

// "Servicio", "Tabla", "Origen", "Destino", "Funcion", "Enviado", "Campo1" .. "Campo40".
const QStringList& nombres();

// A member of a received record as text: absent, empty or null reads as empty. Nothing
// when the member is an object or a list, which no column can hold.
std::optional<QString> textoMiembro(const JsonValor& registro, const QString& nombre);

}  // namespace registroCambio
