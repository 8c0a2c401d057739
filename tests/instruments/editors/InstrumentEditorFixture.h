#pragma once

#include "tests/instruments/editors/ControlsFixture.h"

#include "instruments/editors/InstrumentEditors.h"
#include "tests/instruments/InstrumentTestSupport.h"

/** An instrument made through the factory and its editor opened as the plug-in panel opens it,
    shown in the window with its displays' timers stopped. The editor goes before its
    instrument. */
class InstrumentEditorFixture : public ControlsFixture
{
protected:
    void SetUp() override { ui.Run ([] { RegisterInstrumentEditors(); }); }
    void TearDown() override { CloseEditor(); }

    template <typename Editor>
    Editor* OpenEditor (int type)
    {
        CloseEditor();
        instrument = InstrumentTests::Create (type);
        ui.Run ([&] {
            EXPECT_TRUE (instrument->hasEditor());
            editor.reset (instrument->createEditorIfNeeded());
        });
        if (editor == nullptr)
            return nullptr;
        ui.Run ([this] { StopTimers (*editor); });
        ui.Show (*editor, editor->getBounds().withPosition (20, 20));
        Deliver();
        return dynamic_cast<Editor*> (editor.get());
    }

    void CloseEditor()
    {
        ui.Run ([this] { editor.reset(); });
        instrument.reset();
    }

    ParameterValueObject* P (int index) const { return instrument->GetManagedParameter (index); }

    std::unique_ptr<InternalPlugin> instrument;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};
