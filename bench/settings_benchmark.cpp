// One settings save: the record to JSON, the queued read-modify-write of
// "app_settings.json" and its atomic replacement (fsync included).
#include "config/settings_service.h"
#include "platform/app_paths.h"
#include "platform/credential_store.h"
#include "utils/atomic_file.h"
#include "utils/wait_for.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace skerrow;

static void BM_SettingsSave(benchmark::State& state) {
    QTemporaryDir dir;
    AppPaths::setAppDataDirOverride(dir.path());
    CredentialStore store(QStringLiteral("skerrow-notes-bench"));
    SettingsService settings(store);
    AppSettings s;
    waitForTask(settings.saveApp(s));  // the keys are written once; later saves only write the file
    qint64 i = 0;
    for (auto _ : state) {
        s = s.copyWith({.lastActiveTabIndex = ++i});
        waitForTask(settings.saveApp(s));
    }
    AppPaths::setAppDataDirOverride({});
}
BENCHMARK(BM_SettingsSave)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The atomic replacement alone, on a worker and on the calling thread: what the disk costs.
static void BM_AtomicWriteOnWorker(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("app_settings.json"));
    const QByteArray bytes = json::writeUtf8(AppSettings().toJson());
    for (auto _ : state) waitForTask(fileio::writeAtomic(path, bytes));
}
BENCHMARK(BM_AtomicWriteOnWorker)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

static void BM_AtomicWriteSync(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("app_settings.json"));
    const QByteArray bytes = json::writeUtf8(AppSettings().toJson());
    for (auto _ : state) fileio::writeAtomicSync(path, bytes);
}
BENCHMARK(BM_AtomicWriteSync)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
