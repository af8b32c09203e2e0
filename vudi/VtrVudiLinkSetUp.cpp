// The option-driven and phenotype-range links and the description of the
// analysis they set up.
#include "vudi/AnalysisParametersText.h"
#include "vudi/VtrVudiLink.h"
#include "vudi/VudiViewData.h"

#include "core/datasets/DataView.h"
#include "core/datasets/MarkerMap.h"

#include <QHash>

namespace {

// Rewrites one column list as positions in the list of distinct columns; a
// column the view does not have becomes -1, which the list operations refuse
// with an error text instead of reading past the view.
void remapColumnList(QVector<int>* list, QVector<int>* columns, QHash<int, int>* positions, int columnCount)
{
    for (int& c : *list) {
        if (c < 0 || c >= columnCount) {
            c = -1;
            continue;
        }
        auto found = positions->constFind(c);
        if (found == positions->constEnd()) {
            found = positions->insert(c, columns->size());
            columns->append(c);
        }
        c = found.value();
    }
}

QVector<int> collectPhenotypeColumns(VudiDataOptions* options, int columnCount)
{
    VudiDataOptionsData* data = options->detach(); // the caller's set stays as it was
    QVector<int> columns;
    QHash<int, int> positions;
    for (const char* field : {"phenoSources", "predictorSources", "interactionSources", "groupingSource",
                              "censoringSource"}) {
        QVector<int> list = data->property(field).value<QVector<int>>();
        remapColumnList(&list, &columns, &positions, columnCount);
        data->setProperty(field, QVariant::fromValue(list));
    }
    return columns;
}

// Genotype columns; in CNV mode outside QC, the integer and real columns that
// the view's marker map maps to a marker (an entry of 0 or more). A column
// past the end of the mapping has no entry and so no marker; without a marker
// map there are no marker columns.
QVector<int> collectMarkerColumns(const DataView& base, const VudiDataOptionsData* options)
{
    const bool cnv = options->isCnv() && !options->transmissionQc();
    const MarkerMap* map = cnv ? qobject_cast<const MarkerMap*>(base.markerMap()) : nullptr;
    const QVector<int> mapping = map ? map->colMapping() : QVector<int>();
    QVector<int> columns;
    for (int c = 0; c < base.columnCount(); ++c) {
        const int kind = base.columnValueKind(c);
        const bool marker = cnv ? (kind == 1 || kind == 2) && c < mapping.size() && mapping[c] >= 0 : kind == 4;
        if (marker)
            columns.append(c);
    }
    return columns;
}

} // namespace

VtrVudiLink::VtrVudiLink(const DataView* baseView, const VudiDataOptions& dataOptions,
                         const VudiPhenoOptions& phenoOptions, const VudiCompOptions& compOptions)
    : VtrVudiLink(nullptr, true, dataOptions, phenoOptions, compOptions,
                  VudiDesignOptions(new VudiDesignOptionsData))
{
    DataView phenoView;
    DataView markerView;
    if (baseView) {
        if (!qcMode()) {
            phenoView = *baseView;
            phenoView.selectColumns(collectPhenotypeColumns(&m_dataOptions, baseView->columnCount()));
        }
        markerView = *baseView;
        markerView.selectColumns(collectMarkerColumns(*baseView, m_dataOptions.constData()));
    }
    m_data = std::make_unique<VudiViewData>(baseView, phenoView, markerView, !cnvMode());
    analysisParametersText();
}

VtrVudiLink::VtrVudiLink(const DataView& view, int phenotypeEnd, const VudiDataOptions& dataOptions,
                         const VudiPhenoOptions& phenoOptions, const VudiCompOptions& compOptions)
    : VtrVudiLink(nullptr, true, dataOptions, phenoOptions, compOptions,
                  VudiDesignOptions(new VudiDesignOptionsData))
{
    DataView phenoView;
    if (!qcMode()) {
        QVector<int> columns;
        for (int c = 4; c < phenotypeEnd && c < view.columnCount(); ++c)
            columns.append(c);
        phenoView = view;
        phenoView.selectColumns(columns);
    }
    // The given view is the base view: data operations answer from it.
    m_data = std::make_unique<VudiViewData>(&view, phenoView, DataView(), false);
    analysisParametersText();
}

QList<VtrVudiLink::OutputDescription> VtrVudiLink::outputDescriptions()
{
    QList<OutputDescription> descriptions;
    for (const QString& path : m_writtenPaths)
        descriptions.append({path, resultDataSetName(), m_parametersText});
    return descriptions;
}

void VtrVudiLink::analysisParametersText()
{
    const bool qc = qcMode();
    const bool cnv = cnvMode();
    auto name = [this](int v) { return QString::fromUtf8(phenotypeName(v)); };
    const VudiDataOptionsData* lists = m_dataOptions.constData();
    QString t;
    if (qc) {
        t += QStringLiteral("\n==== VUDI QA Analysis Parameters ====");
    } else {
        t += QStringLiteral("\n==== VUDI %1Analysis Parameters ====\nPhenotypes selected:\n")
                 .arg(cnv ? QStringLiteral("CNV ") : QString());
        int v = 0;
        if (beginPhenoSources()) {
            lists = m_dataOptions.constData(); // the begin may have detached
            const int count = listLength();
            for (int k = 0; k < count && nextListValue(&v); ++k)
                t += QStringLiteral("  %1").arg(name(v));
        }
        if (beginPredictorSources()) {
            lists = m_dataOptions.constData();
            t += QStringLiteral("\nPredictors and maximum powers selected:\n");
            while (m_listPosition < lists->predictorSources().size()) {
                const QVector<int>& orders = lists->predictorOrders();
                // A predictor without a power of its own is shown with "?".
                const QString power = m_listPosition < orders.size() ? QString::number(orders[m_listPosition])
                                                                     : QStringLiteral("?");
                nextListValue(&v);
                t += QStringLiteral("  %1 (%2)").arg(name(v), power);
            }
        }
        if (beginInteractionSources()) {
            lists = m_dataOptions.constData();
            t += QStringLiteral("\nInteraction variables and offsets selected:\n");
            while (m_listPosition < lists->interactionSources().size()) {
                nextListValue(&v);
                --m_listPosition;
                bool missing = false;
                double offset = 0.0;
                // Without an offset of its own the position is moved on here,
                // so that the walk ends; the variable shows the offset 0.
                if (!nextOffsetValue(&missing, &offset))
                    ++m_listPosition;
                if (missing)
                    t += QStringLiteral("  %1 (Mean)").arg(name(v));
                else
                    t += QStringLiteral("  %1 (%2)").arg(name(v), generalNumber(offset));
            }
        }
        if (beginGroupingSource()) {
            nextListValue(&v);
            t += QStringLiteral("\nGrouping variable and groups selected:\n  %1: ").arg(name(v));
            if (beginGroupValues()) {
                int group = 0;
                while (nextListValue(&group))
                    t += QStringLiteral("  %1").arg(group);
            }
        }
        if (beginCensoringSource()) {
            nextListValue(&v);
            t += QStringLiteral("\nCensor variable selected:\n  %1:").arg(name(v));
        }
    }
    t += QStringLiteral("\n\n");
    t += phenotypeOptionsText(m_phenoOptions, cnv, qc);
    t += QStringLiteral("\n");
    t += computationOptionsText(m_compOptions, cnv, qc);
    m_parametersText += t;
}
