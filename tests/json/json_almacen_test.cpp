// JSON values as handles into the store of the text they were read from: values that outlive
// the tree and the text, copies, values built by hand mixed with parsed ones, texts with and
// without escapes, exact numbers, and the members' and elements' views.
#include <gtest/gtest.h>

#include <memory>

#include "core/errores.h"
#include "imprimir_qstring.h"
#include "json/json.h"
#include "json_texto_prueba.h"

namespace {

TEST(AlmacenJSON, LosValoresSobrevivenAlArbolYAlTexto) {
  JsonValor nombre, lista, numero;
  {
    auto texto = std::make_unique<QString>(
        QStringLiteral("{\"a\":{\"nombre\":\"Jos\\u00e9\",\"l\":[1,\"x\"]},\"n\":-0.50}"));
    const JsonValor raiz = leerJSON(*texto);
    ASSERT_EQ(getErroresJSON(), QString());
    nombre = *raiz.miembro(QStringLiteral("a"))->miembro(QStringLiteral("nombre"));
    lista = *raiz.miembro(QStringLiteral("a"))->miembro(QStringLiteral("l"));
    numero = *raiz.miembro(QStringLiteral("n"));
    // The caller's text changes and then goes away: the values keep what was read.
    texto->fill(QLatin1Char('#'));
    texto.reset();
  }
  leerJSON(QStringLiteral("[\"otro texto que reusa la memoria\", 12345]"));
  EXPECT_EQ(nombre.aTexto(), QString::fromUtf8("José"));
  EXPECT_EQ(describir(lista), "[1,\"x\"]");
  EXPECT_EQ(numero.aTexto(), "-0.5");
}

TEST(AlmacenJSON, TextoSinMemoriaPropia) {
  // A text over characters it does not own (as QString::fromRawData gives) is read as it was
  // when read, whatever later happens to those characters.
  std::u16string buffer = u"[\"uno\", 2, {\"k\": \"tres\"}]";
  const JsonValor v = leerJSON(QString::fromRawData(reinterpret_cast<const QChar*>(buffer.data()),
                                                    static_cast<qsizetype>(buffer.size())));
  ASSERT_EQ(getErroresJSON(), QString());
  buffer.assign(buffer.size(), u'z');
  EXPECT_EQ(describir(v), "[\"uno\",2,{k:\"tres\"}]");
}

TEST(AlmacenJSON, CopiasDeValores) {
  const JsonValor raiz = leerJSON(QStringLiteral("[{\"a\":1,\"b\":\"x\"},[true]]"));
  ASSERT_EQ(getErroresJSON(), QString());

  // A copy of a parsed object changes alone; the tree keeps its member.
  JsonValor objeto = raiz.elementos()[0];
  EXPECT_TRUE(objeto.agregarMiembro(QStringLiteral("c"), JsonValor::booleano(false)));
  EXPECT_FALSE(objeto.agregarMiembro(QStringLiteral("a"), JsonValor::nulo()));
  EXPECT_EQ(describir(objeto), "{a:1,b:\"x\",c:false}");
  EXPECT_EQ(describir(raiz), "[{a:1,b:\"x\"},[true]]");

  // Copies of a value built by hand share it until one of them changes.
  JsonValor a = JsonValor::arreglo();
  a.agregarElemento(JsonValor::texto(QStringLiteral("1")));
  JsonValor b = a;
  b.agregarElemento(JsonValor::texto(QStringLiteral("2")));
  a.agregarElemento(JsonValor::texto(QStringLiteral("3")));
  EXPECT_EQ(describir(a), "[\"1\",\"3\"]");
  EXPECT_EQ(describir(b), "[\"1\",\"2\"]");

  // Moved and assigned values; a value assigned one of its own members.
  JsonValor movido = std::move(b);
  EXPECT_EQ(describir(movido), "[\"1\",\"2\"]");
  JsonValor v = leerJSON(QStringLiteral("{\"d\":{\"e\":[5]}}"));
  v = *v.miembro(QStringLiteral("d"));
  v = *v.miembro(QStringLiteral("e"));
  EXPECT_EQ(describir(v), "[5]");
  v = v;
  EXPECT_EQ(describir(v), "[5]");
}

TEST(AlmacenJSON, ValoresHechosAManoConValoresLeidos) {
  JsonValor lista = JsonValor::arreglo();
  {
    const JsonValor leido = leerJSON(QStringLiteral("{\"id\":\"7\",\"l\":[1,2]}"));
    lista.agregarElemento(leido);
    JsonValor o = JsonValor::objeto();
    EXPECT_TRUE(o.agregarMiembro(QStringLiteral("l"), *leido.miembro(QStringLiteral("l"))));
    EXPECT_TRUE(o.agregarMiembro(QStringLiteral("n"), JsonValor::numero(QStringLiteral("1.50"))));
    EXPECT_TRUE(o.agregarMiembro(QStringLiteral("Id"), JsonValor::texto(QStringLiteral("distinta de id"))));
    lista.agregarElemento(o);
    // A list added to itself holds what the list had then.
    lista.agregarElemento(lista);
  }
  EXPECT_EQ(describir(lista),
            "[{id:\"7\",l:[1,2]},{l:[1,2],n:1.5,Id:\"distinta de id\"},"
            "[{id:\"7\",l:[1,2]},{l:[1,2],n:1.5,Id:\"distinta de id\"}]]");
  const JsonValor& o = lista.elementos()[1];
  EXPECT_EQ(o.miembro(QStringLiteral("id")), nullptr);  // keys compare case-sensitively
  EXPECT_EQ(o.miembro(QStringLiteral("Id"))->aTexto(), "distinta de id");

  // Containers taken whole, and empty ones.
  QList<JsonValor::Miembro> miembros;
  miembros.append({QStringLiteral("z"), lista.elementos()[0]});
  miembros.append({QStringLiteral("a"), JsonValor()});
  const JsonValor tomado = JsonValor::objeto(std::move(miembros));
  EXPECT_EQ(describir(tomado), "{z:{id:\"7\",l:[1,2]},a:<vacio>}");
  EXPECT_EQ(describir(JsonValor::arreglo({JsonValor::objeto(), JsonValor::arreglo()})), "[{},[]]");
  EXPECT_EQ(JsonValor::objeto().cantidad(), 0);
  EXPECT_TRUE(JsonValor::arreglo().elementos().isEmpty());
}

TEST(AlmacenJSON, TextosConYSinEscapes) {
  struct Caso {
    const char* nombre;
    QString texto;
    QString valor;
  };
  const Caso casos[] = {
      {"sin escapes", "[\"Caf\u00e9 con leche\"]", QString::fromUtf8("Café con leche")},
      {"escape al final", "[\"linea\\n\"]", "linea\n"},
      {"escape al principio", "[\"\\tx\"]", "\tx"},
      {"solo escapes", "[\"\\u0041\\u0042\"]", "AB"},
      {"comillas simples", "['a\\'b']", "a'b"},
      {"vacio", "[\"\"]", ""},
      {"sin cerrar", "[\"abc", "abc"},
  };
  for (const auto& c : casos) {
    const JsonValor v = leerJSON(c.texto);
    ASSERT_EQ(v.cantidad(), 1) << c.nombre;
    EXPECT_TRUE(v.elementos()[0].esTexto()) << c.nombre;
    EXPECT_EQ(v.elementos()[0].aTexto(), c.valor) << c.nombre;
  }
  // Texts with and without escapes side by side in one tree.
  const JsonValor v =
      leerJSON(QStringLiteral("{\"a\":\"1\",\"b\":\"\\\"2\\\"\",\"c\":\"3\",\"d\":\"\\\\4\",\"e\":\"\"}"));
  EXPECT_EQ(describir(v), "{a:\"1\",b:\"\"2\"\",c:\"3\",d:\"\\4\",e:\"\"}");
  // A text built by hand comes back as it was given.
  const QString dado = QStringLiteral("dado");
  EXPECT_EQ(JsonValor::texto(dado).aTexto().constData(), dado.constData());
  EXPECT_TRUE(JsonValor::texto(QString()).aTexto().isEmpty());
}

TEST(AlmacenJSON, NumerosExactos) {
  struct Caso {
    const char* texto;
    const char* valor;
  };
  const Caso casos[] = {
      {"1234567890123456789012345678", "1234567890123456789012345678"},
      {"-0.1234567890123456789012345678", "-0.1234567890123456789012345678"},
      {"79228162514264337593543950335", "79228162514264337593543950335"},
      {"1.000", "1"},
      {"+5", "5"},
      {"2.5e2", "250"},
      {"0", "0"},
  };
  QString todos = QStringLiteral("[");
  for (const auto& c : casos) {
    const JsonValor v = leerJSON(QStringLiteral("[%1]").arg(QLatin1String(c.texto)));
    ASSERT_EQ(getErroresJSON(), QString()) << c.texto;
    ASSERT_TRUE(v.elementos()[0].esNumero()) << c.texto;
    EXPECT_EQ(v.elementos()[0].aTexto(), QLatin1String(c.valor)) << c.texto;
    EXPECT_EQ(v.elementos()[0].aVariant(), Variant::decimal(QLatin1String(c.valor))) << c.texto;
    EXPECT_EQ(JsonValor::numero(QLatin1String(c.texto)).aTexto(), QLatin1String(c.valor)) << c.texto;
    todos += QLatin1String(c.texto) + QLatin1Char(',');
  }
  // Numbers kept as read and numbers rewritten, in one tree.
  const JsonValor v = leerJSON(todos + QStringLiteral("1]"));
  ASSERT_EQ(v.cantidad(), static_cast<int>(std::size(casos)) + 1);
  for (qsizetype i = 0; i < qsizetype(std::size(casos)); ++i)
    EXPECT_EQ(v.elementos()[i].aTexto(), QLatin1String(casos[i].valor)) << casos[i].texto;
}

TEST(AlmacenJSON, VistasDeMiembrosYElementos) {
  const JsonValor v = leerJSON(QStringLiteral("{\"b\":1,\"a\":[\"x\",null,false],\"B\":{}}"));
  ASSERT_EQ(getErroresJSON(), QString());
  QStringList claves;
  for (const auto& [clave, valor] : v.miembros()) claves << clave + QLatin1Char('=') + describir(valor);
  EXPECT_EQ(claves.join(QLatin1Char(' ')), "b=1 a=[\"x\",null,false] B={}");
  EXPECT_EQ(v.miembros().size(), 3);
  EXPECT_EQ(v.miembros()[2].first, "B");
  const JsonValor::Miembro copia = v.miembros()[1];
  EXPECT_EQ(copia.first, "a");
  EXPECT_EQ(copia.second.cantidad(), 3);

  // A member found is the member in the tree, not a copy of it.
  const JsonValor* a = v.miembro(QStringLiteral("a"));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, &v.miembros()[1].second);
  EXPECT_EQ(&a->elementos()[0], a->elementos().begin());
  EXPECT_EQ(a->elementos().size(), 3);
  EXPECT_TRUE(a->elementos()[1].esNulo());
  EXPECT_FALSE(a->elementos().last().valorBooleano());

  // Views of the wrong kind of value raise error 13.
  EXPECT_THROW(v.elementos(), ErrorVB);
  EXPECT_THROW(a->miembros(), ErrorVB);
  EXPECT_THROW(a->miembro(QStringLiteral("x")), ErrorVB);
}

TEST(AlmacenJSON, ClavesComoLasDelObjetoAnterior) {
  // Objects that repeat the keys of the one before are read by the short way; a nested object
  // read in between must not hide a key repeated in the outer one.
  // The repeated key ends that object; the list then finds its "}" and ends too.
  const JsonValor v =
      leerJSON(QStringLiteral("[{\"a\":1,\"b\":2},{\"a\":{\"x\":1,\"a\":2},\"a\":3},{\"a\":4}]"));
  EXPECT_EQ(getErroresJSON(), "Duplicate key: a\r\nInvalid value at position 40: },{\"a\":4}]\r\n");
  EXPECT_EQ(describir(v), "[{a:1,b:2},{a:{x:1,a:2}}]");
  // Same keys in another order, and a key that differs only in case.
  const JsonValor w = leerJSON(QStringLiteral("[{\"a\":1,\"b\":2},{\"b\":3,\"a\":4},{\"a\":5,\"A\":6}]"));
  EXPECT_EQ(getErroresJSON(), QString());
  EXPECT_EQ(describir(w), "[{a:1,b:2},{b:3,a:4},{a:5,A:6}]");
}

}  // namespace
