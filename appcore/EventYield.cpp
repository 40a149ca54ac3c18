/*
 * Dispatches pending events at most once per kIntervalMs, timed from the end of the last dispatch.
 */
#include "appcore/EventYield.h"

#include <QCoreApplication>

namespace quill {

void EventYield::operator()()
{
    if (m_sinceLast.isValid() && m_sinceLast.elapsed() < kIntervalMs)
        return;
    QCoreApplication::processEvents();
    m_sinceLast.start();
}

} // namespace quill
