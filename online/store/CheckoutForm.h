#pragma once

#include <juce_core/juce_core.h>

/** The checkout form's texts as one value, and the rules that make it complete. The card
    number and the CVV live only here, in the form's editors and in the purchase request: they
    are never logged, written to a file or shown back. */
struct CheckoutForm
{
    juce::String firstName, lastName, address, apt, city;
    juce::String state;          // the chooser's text (United States)
    juce::String stateProvince;  // the editor's text (other countries)
    juce::String zip, country { "United States" }, email;
    juce::String cardNumber, cardType, month, year, cvv;   // item texts of the combo boxes

    /** The fields that can fail, one bit each. */
    enum Field
    {
        firstNameField = 1 << 0, lastNameField = 1 << 1, addressField = 1 << 2, cityField = 1 << 3,
        stateField = 1 << 4, zipField = 1 << 5, countryField = 1 << 6, emailField = 1 << 7,
        cardNumberField = 1 << 8, cardTypeField = 1 << 9, monthField = 1 << 10, yearField = 1 << 11,
        cvvField = 1 << 12
    };

    /** The bits of the fields that fail; 0 when the form is complete. */
    int GetFailingFields() const;
    bool IsComplete() const { return GetFailingFields() == 0; }

    bool IsUnitedStates() const { return country.equalsIgnoreCase ("United States"); }
    /** The chooser's state for the United States, else the State/Province editor's text. */
    juce::String GetStateToSend() const { return IsUnitedStates() ? state : stateProvince; }
    /** 1-12 from the month's item text, 0 without one. */
    int GetMonthNumber() const;

    /** "@" after the first character, the last "." more than one character after the "@", and
        no "." at the end. */
    static bool IsEmailValid (const juce::String& email);
    /** More than 12 digits, digits only. */
    static bool IsCardNumberValid (const juce::String& number);
    /** 4 for "AMEX", else 3. */
    static int GetCvvLength (const juce::String& cardType);

    static constexpr int maxCardDigits = 19;
};
