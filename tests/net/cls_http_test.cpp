// The HTTP codec: request text byte for byte, percent-encoding, and the splitting of replies,
// well-formed or not.
#include <gtest/gtest.h>

#include "../json/imprimir_qstring.h"
#include "net/cls_http.h"

namespace {

// POST values go into the body as given, joined by & in the order they were added. The request
// ends with CR LF after the body.
TEST(clsHTTP, PeticionPostComoLaArmaElIntercambio) {
  clsHTTP http;
  http.setMetodo(QStringLiteral("POST"));
  http.setHost(QStringLiteral("10.0.0.5"));
  http.setURI(QStringLiteral("/"));
  http.limpiarParams();
  http.addParam(QStringLiteral("r"), QStringLiteral("servicio/getData"), QStringLiteral("POST"));
  http.addParam(QStringLiteral("idSyA"), QString::fromUtf8("SEDE José"), QStringLiteral("POST"));
  const QString cuerpo = QString::fromUtf8("r=servicio/getData&idSyA=SEDE José");
  EXPECT_EQ(http.generarPeticion(), QStringLiteral("POST / HTTP/1.0\r\n"
                                                   "Host: 10.0.0.5\r\n"
                                                   "Content-Type: application/x-www-form-urlencoded\r\n"
                                                   "Content-Length: %1\r\n"
                                                   "\r\n")
                                            .arg(cuerpo.size()) +
                                        cuerpo + QStringLiteral("\r\n"));
  // Content-Length counts QString characters, not UTF-8 bytes: 18 for r=servicio/getData, 1 for &,
  // 6 for idSyA= and 9 for SEDE José, where é is one character but two bytes in UTF-8.
  EXPECT_EQ(cuerpo.size(), 34);
}

// The method is upper-cased, and the kind of parameter is matched in any case. POST values stay as
// given, while GET values are percent-encoded into the caller's own string, which is why valor and
// especiales are checked after the call.
TEST(clsHTTP, ValoresPostSinCodificarYGetCodificados) {
  clsHTTP http;
  http.setMetodo(QStringLiteral("post"));
  EXPECT_EQ(http.metodo(), "POST");
  http.setHost(QStringLiteral("h"));
  http.setURI(QStringLiteral("/x"));
  http.addParam(QStringLiteral("dato"), QStringLiteral("a&b=c d"), QStringLiteral("Post"));
  QString valor = QStringLiteral("a b/c");
  http.addParam(QStringLiteral("q"), valor, QStringLiteral("get"));
  EXPECT_EQ(valor, "a%20b%2Fc");
  QString especiales = QString::fromUtf8("\né€☃-Z9");
  http.addParam(QStringLiteral("e"), especiales, QStringLiteral("GET"));
  // Each character becomes a hex code without zero padding, so the newline gives %A and the
  // snowman gives %3F. The hyphen is encoded too, while letters and digits are kept.
  EXPECT_EQ(especiales, "%A%E9%80%3F%2DZ9");
  QString ignorado = QStringLiteral("x");
  // A kind other than POST, GET or header adds nothing and leaves the value untouched.
  http.addParam(QStringLiteral("nada"), ignorado, QStringLiteral("PUT"));
  EXPECT_EQ(ignorado, "x");
  http.addParam(QStringLiteral("X-Uno"), QStringLiteral("1"), QStringLiteral("header"));
  // Header parameters come before Host, and GET ones form the query string after the URI. The
  // Content-Length of 12 is the length of dato=a&b=c d.
  EXPECT_EQ(http.generarPeticion(), "POST /x?q=a%20b%2Fc&e=%A%E9%80%3F%2DZ9 HTTP/1.0\r\n"
                                    "X-Uno: 1\r\nHost: h\r\n"
                                    "Content-Type: application/x-www-form-urlencoded\r\n"
                                    "Content-Length: 12\r\n\r\n"
                                    "dato=a&b=c d\r\n");
}

// Each call of generarPeticion adds Host again to the kept headers, so a second call without
// limpiarParams repeats it. A GET sends no body, Content-Type or Content-Length, even with POST
// values added.
TEST(clsHTTP, GetSinCuerpoYEncabezadosRepetidosSinLimpiar) {
  clsHTTP http;
  http.setMetodo(QStringLiteral("GET"));
  http.setHost(QStringLiteral("h"));
  http.setURI(QStringLiteral("/"));
  http.addParam(QStringLiteral("form"), QStringLiteral("1"), QStringLiteral("POST"));
  EXPECT_EQ(http.generarPeticion(), "GET / HTTP/1.0\r\nHost: h\r\n\r\n\r\n");
  EXPECT_EQ(http.generarPeticion(), "GET / HTTP/1.0\r\nHost: h\r\nHost: h\r\n\r\n\r\n");
  http.convertirRespuesta(QStringLiteral("HTTP/1.0 200 OK\r\n\r\ndato=1"));
  // limpiarParams resets only the request side: the reply parsed just before still answers below.
  http.limpiarParams();
  EXPECT_EQ(http.generarPeticion(), "GET / HTTP/1.0\r\nHost: h\r\n\r\n\r\n");
  EXPECT_EQ(http.getResponseCode(), 200);
  EXPECT_EQ(http.getBodyData(QStringLiteral("dato")), "1");
}

// Unlike addParam with POST, setComando's value is sent as the r parameter with its slash
// percent-encoded.
TEST(clsHTTP, Comando) {
  clsHTTP http;
  http.setMetodo(QStringLiteral("POST"));
  http.setComando(QStringLiteral("servicio/getData"));
  EXPECT_EQ(http.comando(), "servicio/getData");
  EXPECT_TRUE(http.generarPeticion().endsWith(QStringLiteral("\r\n\r\nr=servicio%2FgetData\r\n")));
}

TEST(clsHTTP, Respuestas) {
  struct Caso {
    const char* nombre;
    QString respuesta;
    int16_t codigo;
    QString clave;
    QString valorCuerpo;
    QString encabezado;
    QString valorEncabezado;
  };
  // Shared by the first cases. The second case checks that a key on a later body line and a later
  // header are found too.
  const QString bien = QStringLiteral("HTTP/1.0 200 OK\r\nX: 1\r\nServer: hub\r\n\r\ndato=[1]\r\notro=2\r\n");
  // Body lookup matches key= anywhere, even inside a longer word, and the value runs to the next
  // CR LF or the end. An empty value takes the CR LF and the next line up to its own CR LF. A
  // status other than 200 turns every body value into Error HTTP: plus the code. A status line
  // without two spaces, with a code that is not plain digits or does not fit int16_t, or a reply
  // with no blank line after the headers, gives code 0.
  const Caso casos[] = {
      {"completa", bien, 200, "dato", "[1]", "X", "1"},
      {"segunda linea del cuerpo", bien, 200, "otro", "2", "Server", "hub"},
      {"clave ausente", bien, 200, "nada", "", "Nada", ""},
      {"clave dentro de otra palabra", QStringLiteral("HTTP/1.1 200 OK\r\n\r\nxdato=7"), 200, "dato", "7", "X", ""},
      {"sin encabezados ni CR LF final", QStringLiteral("HTTP/1.1 200 OK\r\n\r\ndato=[2,3]"), 200, "dato", "[2,3]", "X", ""},
      {"valor vacio toma la linea siguiente", QStringLiteral("HTTP/1.0 200 OK\r\n\r\na=\r\nb=2\r\n"), 200, "a", "\r\nb=2",
       "", ""},
      {"clave al final del cuerpo", QStringLiteral("HTTP/1.0 200 OK\r\n\r\ndato"), 200, "dato", "", "", ""},
      {"codigo 404", QStringLiteral("HTTP/1.0 404 Not Found\r\nX: 1\r\n\r\ndato=[1]\r\n"), 404, "dato", "Error HTTP: 404", "X",
       "1"},
      {"sin CR LF", QStringLiteral("HTTP/1.0 200 OK dato=1"), 0, "dato", "Error HTTP: 0", "X", ""},
      {"sin linea vacia", QStringLiteral("HTTP/1.0 200 OK\r\nX: 1\r\ndato=1"), 0, "dato", "Error HTTP: 0", "X", ""},
      {"vacia", QString(), 0, "dato", "Error HTTP: 0", "X", ""},
      {"sin segundo espacio", QStringLiteral("HTTP/1.0 200\r\n\r\ndato=1"), 0, "dato", "Error HTTP: 0", "", ""},
      {"sin espacios", QStringLiteral("HTTP/1.0\r\n\r\ndato=1"), 0, "dato", "Error HTTP: 0", "", ""},
      {"codigo no numerico", QStringLiteral("HTTP/1.0 2OO OK\r\n\r\ndato=1"), 0, "dato", "Error HTTP: 0", "", ""},
      {"codigo con exponente", QStringLiteral("HTTP/1.0 2e2 OK\r\n\r\ndato=1"), 0, "dato", "Error HTTP: 0", "", ""},
      {"codigo desborda", QStringLiteral("HTTP/1.0 99999 OK\r\n\r\ndato=1"), 0, "dato", "Error HTTP: 0", "", ""},
      {"codigo vacio", QStringLiteral("HTTP/1.0  OK\r\n\r\ndato=1"), 0, "dato", "Error HTTP: 0", "", ""},
  };
  // One object serves all cases. Each convertirRespuesta replaces the previous reply's headers and
  // body, so X read after a reply without it is empty.
  clsHTTP http;
  for (const auto& c : casos) {
    http.convertirRespuesta(c.respuesta);
    EXPECT_EQ(http.getResponseCode(), c.codigo) << c.nombre;
    // An absent key gives an empty string, as does a key that ends the body without =.
    EXPECT_EQ(http.getBodyData(c.clave), c.valorCuerpo) << c.nombre;
    // An empty header name in a case skips the header check.
    if (!c.encabezado.isEmpty()) {
      EXPECT_EQ(http.getHeaderData(c.encabezado), c.valorEncabezado) << c.nombre;
    }
  }
}

TEST(clsHTTP, CuerpoGrande) {
  // 10 * 1024 * 1024 = 10485760 x characters inside brackets, 10485762 characters in all, which
  // must come back whole.
  const QString dato = QStringLiteral("[") + QString(10 * 1024 * 1024, QLatin1Char('x')) + QStringLiteral("]");
  clsHTTP http;
  http.convertirRespuesta(QStringLiteral("HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\ndato=") + dato +
                          QStringLiteral("\r\n"));
  EXPECT_EQ(http.getBodyData(QStringLiteral("dato")), dato);
  // The header before the large body is still read correctly.
  EXPECT_EQ(http.getHeaderData(QStringLiteral("Content-Type")), "text/plain");
}

}  // namespace
