/*
 * Passes each editor request straight on: values, the meter level and the ping go to the engine in
 * this process, while gestures, edits, the scale, the resize and idle requests go to the host
 * link.
 */
#include "editor/EngineEditorLink.h"

#include "core/EngineSurface.h"

float EngineEditorLink::parameter(int index)
{
    return engine.parameterValue(index);
}

void EngineEditorLink::beginEdit(int tag)
{
    host.beginEdit(tag);
}

void EngineEditorLink::setParameter(int index, float value)
{
    // Taken first, then reported: a host that reads the value back finds the new one.
    engine.setParameterValue(index, value);
    host.parameterEdited(index, value);
}

void EngineEditorLink::endEdit(int tag)
{
    host.endEdit(tag);
}

float EngineEditorLink::meterLevel()
{
    return engine.meterLevel();
}

void EngineEditorLink::ping()
{
    engine.ping();
}

std::optional<double> EngineEditorLink::hostScale()
{
    return host.editorScale();
}

bool EngineEditorLink::resizeWindow(int width, int height)
{
    return host.resizeEditor(width, height);
}

void EngineEditorLink::requestIdle()
{
    host.requestIdle();
}
