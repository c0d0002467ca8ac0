#pragma once
#include <QValidator>

// Limits what the operator types to `maxLength` characters without touching text that the
// program sets (QLineEdit::setMaxLength would cut the address box's "- -" to "- ").
class TypedLengthValidator : public QValidator
{
public:
    TypedLengthValidator(int maxLength, QObject *parent)
        : QValidator(parent)
        , maxLength_(maxLength)
    {
    }

    State validate(QString &input, int &) const override
    {
        return input.size() <= maxLength_ ? Acceptable : Invalid;
    }

private:
    int maxLength_;
};
