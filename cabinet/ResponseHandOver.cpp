/*
 * Wraps the owner's job so every worker run holds the builder mutex, and stops the worker on
 * destruction before members it uses go away.
 */
#include "cabinet/ResponseHandOver.h"

ResponseHandOver::ResponseHandOver (const juce::String& workerName) : worker (workerName) {}

ResponseHandOver::~ResponseHandOver()
{
    stop();
}

void ResponseHandOver::start (Job job)
{
    worker.start (
        [this, job = std::move (job)] (std::uint32_t work)
        {
            const std::lock_guard<std::mutex> lock (builderMutex);
            job (work);
        });
}

void ResponseHandOver::stop()
{
    worker.stop();
}
