/*
 * Checks the checkout texts and reports every failing field at once as a bit mask, so a caller can
 * mark them all together. The checks look at form only, such as lengths and digits.
 */
#include "online/store/CheckoutForm.h"

#include "app/TextHelpers.h"

namespace
{
bool AllDigits (const juce::String& text)
{
    return text.isNotEmpty() && text.containsOnly ("0123456789");
}
}

bool CheckoutForm::IsEmailValid (const juce::String& email)
{
    const auto at = email.indexOfChar ('@');
    if (at <= 0)
        return false;
    const auto lastDot = email.lastIndexOfChar ('.');
    return lastDot > at + 1 && ! email.endsWithChar ('.');
}

bool CheckoutForm::IsCardNumberValid (const juce::String& number)
{
    // Accepts 13 to 19 digits; spaces or dashes fail.
    return AllDigits (number) && number.length() > 12 && number.length() <= maxCardDigits;
}

int CheckoutForm::GetCvvLength (const juce::String& cardType)
{
    return cardType.equalsIgnoreCase ("AMEX") ? 4 : 3;
}

int CheckoutForm::GetMonthNumber() const { return ParseMonthName (month); }

int CheckoutForm::GetFailingFields() const
{
    int failing = 0;
    auto need = [&failing] (bool passes, Field field) {
        if (! passes)
            failing |= field;
    };
    need (firstName.isNotEmpty(), firstNameField);
    need (lastName.isNotEmpty(), lastNameField);
    need (address.isNotEmpty(), addressField);
    need (city.isNotEmpty(), cityField);
    // A state is required for the United States only; stateProvince is not checked.
    need (! IsUnitedStates() || state.isNotEmpty(), stateField);
    need (zip.isNotEmpty(), zipField);
    need (country.isNotEmpty(), countryField);
    need (IsEmailValid (email), emailField);
    need (IsCardNumberValid (cardNumber), cardNumberField);
    need (cardType.isNotEmpty(), cardTypeField);
    need (GetMonthNumber() > 0, monthField);
    need (year.length() == 4 && AllDigits (year), yearField);
    // The required length follows the card type, so changing the type can make an accepted CVV
    // fail.
    need (AllDigits (cvv) && cvv.length() == GetCvvLength (cardType), cvvField);
    return failing;
}
