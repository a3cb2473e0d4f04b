#include "XlsxWriter.h"

#include "BoundedQueue.h"
#include "CellKinds.h"

#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>
#include <vector>
#include <dlfcn.h>
#include <xlsxwriter.h>
#include <zip.h>

namespace {

// The most characters a cell holds (libxlsxwriter refuses more, as spreadsheets do).
constexpr qsizetype kMaxCellCharacters = 32767;

// Rows handed to the sheet's thread at a time, and how many such batches may wait. The
// batches waiting hold more rows than a caller reads at once (an export reads pages of
// a few thousand), so that the sheet's thread is still busy while the next are read.
constexpr int kBatchRows = 512;
constexpr std::size_t kBatchesWaiting = 24;

// Spreadsheets read _xHHHH_ in a text cell as the character HHHH: libxlsxwriter writes
// control characters so. A text that holds such a sequence itself keeps it when its
// underscore is written as _x005F_.
const QRegularExpression& escapeLike()
{
    static const QRegularExpression pattern(QStringLiteral("_(?=x[0-9A-Fa-f]{4}_)"));
    return pattern;
}

bool needsEscapeLikeGuard(const QString& text)
{
    return text.contains(u'_') && text.contains(escapeLike());
}

QString withEscapeLikeGuarded(QString text)
{
    return text.replace(escapeLike(), QStringLiteral("_x005F_"));
}

// Characters of a UTF-8 text, as libxlsxwriter counts them against a cell's room.
qsizetype characters(const char* from, const char* to)
{
    return std::count_if(from, to, [](char byte) { return (byte & 0xC0) != 0x80; });
}

// Column widths are in characters of the default font; a little room for the
// header's margin.
double widthOf(const QString& heading)
{
    return std::max(8.43, heading.size() + 2.0);
}

} // namespace

// Rows on their way to the sheet, taken apart into what libxlsxwriter is told, in order.
// The sheet's settings travel among them, so that only the sheet's thread calls it.
struct XlsxWriter::Cells {
    enum class Kind : quint8 { Number, Flag, Text, Width, FreezeAbove, RowEnd };
    struct Cell {
        Kind kind;
        lxw_col_t column;
        union {
            double number;  // a number, a flag (0 or 1) or a width
            qsizetype text; // where the text starts in `texts`
        };
    };

    void add(Kind kind, int column, double number) { cells.push_back({kind, lxw_col_t(column), {number}}); }

    std::vector<Cell> cells;
    QByteArray texts; // UTF-8, each text ended by a NUL as libxlsxwriter reads it
    int rows = 0;
};

// The workbook and its one sheet, which a thread of its own writes: libxlsxwriter's
// share of an export is as large as the reading of the rows, and the two then run side
// by side. Errors of both threads meet here; the first one counts.
class XlsxWriter::Sheet
{
public:
    explicit Sheet(const QString& path)
    {
        lxw_workbook_options options{};
        options.constant_memory = LXW_TRUE;
        m_workbook = workbook_new_opt(path.toLocal8Bit().constData(), &options);
        m_worksheet = m_workbook ? workbook_add_worksheet(m_workbook, nullptr) : nullptr;
        if (!m_worksheet) {
            fail(LXW_ERROR_MEMORY_MALLOC_FAILED);
            return;
        }
        m_thread = std::thread([this] { writeHandedOver(); });
    }

    // A sheet dropped unclosed writes its file all the same (its owner drops it):
    // libxlsxwriter frees a workbook's temporary file only when closing it.
    ~Sheet() { close(); }

    // Waits while the sheet's thread is several batches behind.
    void write(std::unique_ptr<Cells> cells) { m_handedOver.push(std::move(cells)); }

    // Writes what was handed over, then the file; false when it was closed before.
    bool close()
    {
        if (!m_workbook)
            return false;
        m_handedOver.close();
        if (m_thread.joinable())
            m_thread.join();
        fail(workbook_close(std::exchange(m_workbook, nullptr)));
        return true;
    }

    void fail(lxw_error error)
    {
        int none = LXW_NO_ERROR;
        if (error != LXW_NO_ERROR)
            m_error.compare_exchange_strong(none, error);
    }

    lxw_error error() const { return lxw_error(m_error.load()); }

private:
    void writeHandedOver()
    {
        while (const std::optional<std::unique_ptr<Cells>> cells = m_handedOver.pop())
            if (error() == LXW_NO_ERROR)
                write(**cells);
    }

    void write(const Cells& batch)
    {
        using Kind = Cells::Kind;
        for (const Cells::Cell& cell : batch.cells) {
            lxw_error error = LXW_NO_ERROR;
            switch (cell.kind) {
            case Kind::Number:
                error = worksheet_write_number(m_worksheet, m_row, cell.column, cell.number, nullptr);
                break;
            case Kind::Flag:
                error = worksheet_write_boolean(m_worksheet, m_row, cell.column, cell.number != 0, nullptr);
                break;
            case Kind::Text:
                error = worksheet_write_string(m_worksheet, m_row, cell.column,
                                               batch.texts.constData() + cell.text, nullptr);
                break;
            case Kind::Width:
                error = worksheet_set_column(m_worksheet, cell.column, cell.column, cell.number, nullptr);
                break;
            case Kind::FreezeAbove:
                worksheet_freeze_panes(m_worksheet, m_row, 0);
                break;
            case Kind::RowEnd:
                ++m_row;
                break;
            }
            if (error != LXW_NO_ERROR) {
                fail(error);
                return;
            }
        }
    }

    lxw_workbook* m_workbook = nullptr;
    lxw_worksheet* m_worksheet = nullptr;
    BoundedQueue<std::unique_ptr<Cells>> m_handedOver{kBatchesWaiting};
    std::thread m_thread;
    lxw_row_t m_row = 0; // the sheet thread's own
    std::atomic<int> m_error = LXW_NO_ERROR;
};

XlsxWriter::XlsxWriter(const QString& path)
    : m_sheet(std::make_unique<Sheet>(path)), m_cells(std::make_unique<Cells>()),
      m_utf8(QStringEncoder::Utf8, QStringConverter::Flag::Stateless)
{
}

XlsxWriter::~XlsxWriter() = default;

void XlsxWriter::writeHeader(const QStringList& names)
{
    if (!ok())
        return;
    for (int c = 0; c < names.size(); ++c)
        m_cells->add(Cells::Kind::Width, c, widthOf(names[c]));
    QVariantList fields;
    for (const QString& name : names)
        fields << name;
    writeRow(fields);
    m_cells->add(Cells::Kind::FreezeAbove, 0, 0);
}

void XlsxWriter::writeRow(const QVariantList& fields)
{
    if (!ok())
        return;
    if (m_row >= LXW_ROW_MAX) {
        m_sheet->fail(LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE);
        return;
    }
    for (int c = 0; c < fields.size() && ok(); ++c)
        addCell(c, fields[c]);
    endRow();
}

void XlsxWriter::addCell(int column, const QVariant& value)
{
    if (value.isNull())
        return;
    if (isNumberCell(value))
        m_cells->add(Cells::Kind::Number, column, value.toDouble());
    else if (isFlagCell(value))
        m_cells->add(Cells::Kind::Flag, column, value.toBool() ? 1 : 0);
    else if (value.typeId() == QMetaType::QString) // read in place, not copied
        addText(column, *static_cast<const QString*>(value.constData()));
    else
        addText(column, value.toString());
}

// Encodes the text straight into the batch: exports write millions of cells.
void XlsxWriter::addText(int column, const QString& text)
{
    if (text.isEmpty())
        return;
    const QString guarded = needsEscapeLikeGuard(text) ? withEscapeLikeGuarded(text) : QString();
    const QString& cell = guarded.isNull() ? text : guarded;
    QByteArray& texts = m_cells->texts;
    const qsizetype start = texts.size();
    texts.resize(start + m_utf8.requiredSpace(cell.size()) + 1);
    char* const begin = texts.data() + start;
    char* const end = m_utf8.appendToBuffer(begin, cell);
    *end = '\0';
    const bool fits = end - begin <= kMaxCellCharacters || characters(begin, end) <= kMaxCellCharacters;
    texts.truncate(end + 1 - texts.constData());
    if (!fits) {
        m_sheet->fail(LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED);
        return;
    }
    m_cells->cells.push_back({Cells::Kind::Text, lxw_col_t(column), {.text = start}});
}

void XlsxWriter::endRow()
{
    m_cells->add(Cells::Kind::RowEnd, 0, 0);
    ++m_row;
    if (++m_cells->rows == kBatchRows)
        handOver();
}

void XlsxWriter::handOver()
{
    // The next batch is about as large as this one: room for it at once.
    auto next = std::make_unique<Cells>();
    next->cells.reserve(m_cells->cells.size());
    next->texts.reserve(m_cells->texts.size());
    m_sheet->write(std::exchange(m_cells, std::move(next)));
}

bool XlsxWriter::close()
{
    if (!m_cells->cells.empty())
        handOver();
    return m_sheet->close() && ok();
}

bool XlsxWriter::ok() const
{
    return m_sheet->error() == LXW_NO_ERROR;
}

QString XlsxWriter::errorString() const
{
    if (m_sheet->error() == LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE)
        return tooManyRows();
    return QString::fromUtf8(lxw_strerror(m_sheet->error()));
}

bool XlsxWriter::holds(qint64 rows)
{
    return rows < LXW_ROW_MAX;
}

QString XlsxWriter::tooManyRows()
{
    return QStringLiteral("the list has more rows than a spreadsheet holds (%1)").arg(LXW_ROW_MAX);
}

// libxlsxwriter deflates the parts of a workbook when it is closed, one after another on
// one core, at zlib's default level, and takes no level of its own: the sheet of a large
// export (a gigabyte of XML for a million rows) takes longer to deflate so than all its
// rows take to read. Its zip library, minizip, is a shared library of its own, so this
// definition is the one libxlsxwriter's calls reach (a program's own symbols are bound
// before its libraries'); it asks minizip for zlib's fastest level instead, which
// deflates such a sheet in two fifths of the time into a file a third larger, and hands
// everything else on unchanged.
extern "C" int zipOpenNewFileInZip4_64(zipFile file, const char* filename, const zip_fileinfo* zipfi,
                                       const void* extrafield_local, uInt size_extrafield_local,
                                       const void* extrafield_global, uInt size_extrafield_global,
                                       const char* comment, int method, int level, int raw, int windowBits,
                                       int memLevel, int strategy, const char* password, uLong crcForCrypting,
                                       uLong versionMadeBy, uLong flagBase, int zip64)
{
    using Open = decltype(&zipOpenNewFileInZip4_64);
    static const auto minizips = reinterpret_cast<Open>(dlsym(RTLD_NEXT, "zipOpenNewFileInZip4_64"));
    if (!minizips)
        return ZIP_INTERNALERROR;
    if (method == Z_DEFLATED && level == Z_DEFAULT_COMPRESSION)
        level = Z_BEST_SPEED;
    return minizips(file, filename, zipfi, extrafield_local, size_extrafield_local, extrafield_global,
                    size_extrafield_global, comment, method, level, raw, windowBits, memLevel, strategy, password,
                    crcForCrypting, versionMadeBy, flagBase, zip64);
}
