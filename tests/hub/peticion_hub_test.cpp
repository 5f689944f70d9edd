// The hub's reading of the agent's requests: when a request is complete, which requests are
// refused with which status, how the form fields are split, and the reply's bytes.
#include <gtest/gtest.h>

#include "core/conversiones.h"
#include "hub/peticion_hub.h"

using hub::PeticionHub;

namespace {

QByteArray peticion(const QByteArray& cuerpo, const QByteArray& linea = "POST / HTTP/1.0",
                    const QByteArray& longitud = QByteArray()) {
  // Content-Length counts only `cuerpo`, so the CR LF appended after the body is extra: cutting 2
  // bytes off a request still leaves the whole body, while cutting 5 removes 3 body bytes. A
  // non-null `longitud` replaces the real count, so cases can send a length that is not a number,
  // is negative or is oversized.
  return linea + "\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
         (longitud.isNull() ? QByteArray::number(cuerpo.size()) : longitud) + "\r\n\r\n" + cuerpo + "\r\n";
}

}  // namespace

TEST(PeticionHub, CasosDeAnalisis) {
  struct Caso {
    const char* nombre;
    QByteArray recibido;
    PeticionHub::Estado estado;
    int codigo;
  };
  const QByteArray completa = peticion("r=servicio/getData&idSyA=EMPRESA00100001");
  // A case that is Completa or Incompleta ignores `codigo`. The last case is 70000 bytes with no
  // line break at all, so the request line is never ended and the header block is refused with 431
  // instead of the 400 a bad request line gets.
  const Caso casos[] = {
      {"complete", completa, PeticionHub::Estado::Completa, 0},
      {"body without the trailing CR LF", completa.left(completa.size() - 2), PeticionHub::Estado::Completa, 0},
      {"body cut short", completa.left(completa.size() - 5), PeticionHub::Estado::Incompleta, 0},
      {"headers cut short", completa.left(30), PeticionHub::Estado::Incompleta, 0},
      {"nothing yet", QByteArray(), PeticionHub::Estado::Incompleta, 0},
      {"DELETE", peticion("r=x", "DELETE / HTTP/1.0"), PeticionHub::Estado::Invalida, 405},
      {"GET of the API", "GET /api/records HTTP/1.0\r\n", PeticionHub::Estado::Invalida, 405},
      {"POST of the status", "POST /status HTTP/1.0\r\n", PeticionHub::Estado::Invalida, 405},
      {"GET of the status page, no length needed", "GET / HTTP/1.0\r\nHost: x\r\n\r\n", PeticionHub::Estado::Completa, 0},
      {"GET with a query", "GET /status?x=1 HTTP/1.0\r\n\r\n", PeticionHub::Estado::Completa, 0},
      {"bad request line, headers not ended", "HELLO\r\nHost: x", PeticionHub::Estado::Invalida, 400},
      {"Authorization twice", "GET / HTTP/1.0\r\nAuthorization: a\r\nAuthorization: b\r\n\r\n", PeticionHub::Estado::Invalida, 400},
      {"other path", peticion("r=x", "POST /otro HTTP/1.0"), PeticionHub::Estado::Invalida, 404},
      {"garbage request line", peticion("r=x", "HELLO"), PeticionHub::Estado::Invalida, 400},
      {"length not a number", peticion("r=x", "POST / HTTP/1.0", "12a"), PeticionHub::Estado::Invalida, 400},
      {"negative length", peticion("r=x", "POST / HTTP/1.0", "-1"), PeticionHub::Estado::Invalida, 400},
      {"oversized body", peticion("r=x", "POST / HTTP/1.0", "67108865"), PeticionHub::Estado::Invalida, 413},
      {"absurd length", peticion("r=x", "POST / HTTP/1.0", "99999999999999999999999"), PeticionHub::Estado::Invalida, 413},
      {"no length", "POST / HTTP/1.0\r\nHost: x\r\n\r\nr=x", PeticionHub::Estado::Invalida, 411},
      {"endless header block", QByteArray(70000, 'a'), PeticionHub::Estado::Invalida, 431},
  };
  // The status code and a non-empty reason are checked only for refused requests; complete and
  // incomplete ones are compared by state alone.
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    const PeticionHub p = hub::analizarPeticion(c.recibido);
    EXPECT_EQ(p.estado, c.estado);
    if (c.estado == PeticionHub::Estado::Invalida) {
      EXPECT_EQ(p.codigoError, c.codigo);
      EXPECT_FALSE(p.motivo.isEmpty());
    }
  }
  // The body is exactly Content-Length bytes, so the trailing CR LF added by `peticion` is left
  // out.
  EXPECT_EQ(hub::analizarPeticion(completa).cuerpo, QByteArray("r=servicio/getData&idSyA=EMPRESA00100001"));
  // The header name matches in lower case, the value loses its outer spaces but keeps the inner
  // one, and the query after '?' is cut from the path.
  const PeticionHub conClave = hub::analizarPeticion("GET /status?x HTTP/1.0\r\nauthorization:  Bearer 1.abc \r\n\r\n");
  EXPECT_EQ(conClave.ruta, QStringLiteral("/status"));
  EXPECT_EQ(conClave.autorizacion, QByteArray("Bearer 1.abc"));
}

TEST(PeticionHub, ClaveDeLaCabeceraAuthorization) {
  struct Caso {
    QByteArray cabecera;
    QString clave;
  };
  // Bearer matches in any case and skips extra spaces. Basic decodes base64 and keeps what follows
  // the first colon, so the user part is dropped and later colons stay in the key. Basic text
  // without a colon, another scheme, or a scheme with no token all give an empty key.
  const Caso casos[] = {
      {"Bearer abc-_9", QStringLiteral("abc-_9")},
      {"bearer   abc", QStringLiteral("abc")},
      {"Basic " + QByteArray("navegador:1.clave").toBase64(), QStringLiteral("1.clave")},
      {"Basic " + QByteArray(":1.con:dos puntos").toBase64(), QStringLiteral("1.con:dos puntos")},
      {"Basic " + QByteArray("sin-dos-puntos").toBase64(), QString()},
      {"Digest abc", QString()},
      {"Bearer", QString()},
      {"", QString()},
  };
  for (const Caso& c : casos) EXPECT_EQ(hub::claveAutorizacion(c.cabecera), c.clave) << c.cabecera.toStdString();
}

TEST(PeticionHub, LeerFormularioPartaSoloAnteClavesConocidas) {
  struct Caso {
    const char* cuerpo;
    bool r, idSyA, dato;
    const char* valorR;
    const char* valorIdSyA;
    const char* valorDato;
  };
  // The body is split at '&' only where a known key follows, so `dato` keeps its own '&' and '='.
  // In the third case `&idSyA=S2` ends `dato` at "a&b" and replaces S1. The trailing CR LF is
  // dropped, keys may come in any order, and an empty value still counts as present.
  const Caso casos[] = {
      {"r=servicio/getData&idSyA=EMPRESA00100001", true, true, false, "servicio/getData", "EMPRESA00100001", ""},
      {"r=servicio/setData&idSyA=S1&dato=[{\"a\":\"x&y=1\"}]\r\n", true, true, true, "servicio/setData", "S1",
       "[{\"a\":\"x&y=1\"}]"},
      {"r=servicio/setData&idSyA=S1&dato=a&b&idSyA=S2", true, true, true, "servicio/setData", "S2", "a&b"},
      {"idSyA=S1&r=servicio/getData", true, true, false, "servicio/getData", "S1", ""},
      {"r=&idSyA=", true, true, false, "", "", ""},
      {"x=1&y=2", false, false, false, "", "", ""},
      {"", false, false, false, "", "", ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.cuerpo);
    const hub::CamposFormulario f = hub::leerFormulario(QString::fromUtf8(c.cuerpo));
    EXPECT_EQ(f.tieneR, c.r);
    EXPECT_EQ(f.tieneIdSyA, c.idSyA);
    EXPECT_EQ(f.tieneDato, c.dato);
    EXPECT_EQ(f.r, QString::fromUtf8(c.valorR));
    EXPECT_EQ(f.idSyA, QString::fromUtf8(c.valorIdSyA));
    EXPECT_EQ(f.dato, QString::fromUtf8(c.valorDato));
  }
}

TEST(PeticionHub, RespuestaEnWindows1252ConLongitudEnBytes) {
  // In Windows-1252 the 'é' takes one byte, so the body is 15 bytes, where UTF-8 would give 16.
  // Content-Length must state that byte count.
  const QByteArray r = hub::respuestaHTTP(200, QStringLiteral("dato=[\"caf\u00e9\"]\r\n"));
  ASSERT_TRUE(r.startsWith("HTTP/1.0 200 OK\r\n"));
  const qsizetype fin = r.indexOf("\r\n\r\n");
  ASSERT_GT(fin, 0);
  const QByteArray cuerpo = r.mid(fin + 4);
  EXPECT_EQ(cuerpo, vb::aWindows1252(QStringLiteral("dato=[\"caf\u00e9\"]\r\n")));
  EXPECT_EQ(cuerpo.size(), 15);
  EXPECT_TRUE(r.contains("Content-Length: 15\r\n"));
  // Besides 200, other codes carry their own reason phrase on the status line.
  EXPECT_TRUE(hub::respuestaHTTP(413, QString()).startsWith("HTTP/1.0 413 Payload Too Large\r\n"));
}
