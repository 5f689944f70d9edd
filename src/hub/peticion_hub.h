// The hub's side of the HTTP/1.0 exchange: deciding when the bytes received on a connection
// make one complete request, reading its form fields, and writing the reply.
// The agent sends one form-encoded POST "/" per connection, values unencoded, text as
// Windows-1252; the reply carries one body line "dato=" followed by JSON. Operators use
// POST "/api/records", GET "/status" and GET "/" (the status page).
#pragma once

#include <QByteArray>
#include <QString>

namespace hub {

// Larger bodies are refused before they are read.
inline constexpr qint64 kCuerpoMaximo = 64LL * 1024 * 1024;
// Larger header blocks are refused (the agent sends four short headers).
inline constexpr qint64 kCabeceraMaxima = 64 * 1024;
// A request line still without its end after this many bytes is refused at once.
inline constexpr qint64 kLineaMaxima = 8 * 1024;

// The resources the hub serves.
inline constexpr const char* kRutaAgente = "/";
inline constexpr const char* kRutaEstado = "/status";
inline constexpr const char* kRutaRegistros = "/api/records";

struct PeticionHub {
  enum class Estado { Incompleta, Completa, Invalida };
  Estado estado = Estado::Incompleta;
  int codigoError = 0;     // HTTP status to answer when Invalida
  QString motivo;          // why it is invalid, for the reply and the log
  QString metodo;
  QString ruta;            // the path, without a query
  QByteArray autorizacion; // the Authorization header's value, if any
  QByteArray cuerpo;       // exactly Content-Length bytes when Completa
};

// Looks at everything received so far on one connection. Incompleta asks for more bytes;
// Invalida is final (a reply with codigoError is due at once), and is decided as early as
// the bytes allow: a malformed request line as soon as it ends. A POST to "/" or
// "/api/records" with a Content-Length of at most limiteCuerpo is Completa once its body has
// arrived; a GET of "/" or "/status" once its headers have.
PeticionHub analizarPeticion(const QByteArray& recibido, qint64 limiteCuerpo = kCuerpoMaximo);

struct CamposFormulario {
  bool tieneR = false, tieneIdSyA = false, tieneDato = false;
  QString r, idSyA, dato;
};

// Splits a form body into the fields "r", "idSyA" and "dato". Values are not percent-
// decoded (the agent writes them as they are), and a value may itself contain "&": the body
// is split only at an "&" that starts one of the three known keys. A final CR LF is dropped.
CamposFormulario leerFormulario(const QString& cuerpo);

// A complete HTTP/1.0 reply: status line, Content-Type, Content-Length, empty line, body,
// the body as Windows-1252.
QByteArray respuestaHTTP(int codigo, const QString& cuerpo);
// The same with a body already encoded, its type, and extra header lines (each ended by
// CR LF).
QByteArray respuestaHTTP(int codigo, const QByteArray& cuerpo, const QByteArray& tipo, const QByteArray& cabeceras = {});

// The key an Authorization header carries: "Bearer KEY", or "Basic" with the key as the
// password (what a browser sends). Empty when there is none.
QString claveAutorizacion(const QByteArray& autorizacion);
QString textoEstado(int codigo);

}  // namespace hub
