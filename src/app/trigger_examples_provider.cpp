#include "app/trigger_examples_provider.hpp"

#include "app/app_providers.hpp"
#include "app/date_locale_names.hpp"
#include "app/logical_day.hpp"
#include "platform/logger.hpp"
#include "platform/texts.hpp"

namespace ksv {

const Family<Provider<TriggerExample>, std::string> triggerExamplesProvider(
    "triggerExamplesProvider", [](Ref ref, const std::string& locale) {
        ref.read(loggerProvider)->info("triggerExamples called with locale: " + locale);
        const AppLocalizations texts = AppLocalizations::lookup(locale);
        // The calendar date of now in the settings' zone: todayProvider's instant reads as the UTC
        // date for a named zone, which is the wrong day for part of every day east or west of UTC.
        const CivilDate today = ref.watch(dayClockProvider).calendarToday;
        const DateLocaleNames names = ref.watch(dateLocaleNamesProvider);
        return buildTriggerExamples(texts, TriggerDateNames{names.fullWeekdays, names.fullMonths}, today);
    });

}  // namespace ksv
