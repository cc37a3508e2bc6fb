/*
 * Provides Qt accessibility interfaces for the custom picture buttons and hyperlink labels. A
 * factory, installed once per process by InstallAccessibleWidgets, matches a widget's exact class
 * name and wraps it in the matching interface. Each interface reads its name, state and actions
 * live from the widget on every query, so nothing is cached and nothing needs refreshing when the
 * widget changes.
 */
#include "widgets/accessible_widgets.h"

#include "widgets/button_st.h"
#include "widgets/hyper_link.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QStringList>

namespace korvex {
namespace {

// The caption with its mnemonic marks taken out ("&&" stands for one '&').
QString PlainCaption(const QString& caption)
{
    // An '&' followed by another character is dropped and that character kept, so "&Save" gives
    // "Save" and "A&&B" gives "A&B"; a trailing '&' has nothing after it and stays.
    QString plain;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size()) {
            ++i;
        }
        plain += caption[i];
    }
    return plain;
}

// A page's picture button: named by its caption, or by its tooltip when it shows only an
// image.
class AccessibleButtonST : public QAccessibleWidget {
public:
    explicit AccessibleButtonST(CButtonST* button) : QAccessibleWidget(button, QAccessible::Button)
    {
    }

    QAccessible::Role role() const override
    {
        // A checkable picture button toggles, so screen readers are told it is a check box rather
        // than a push button.
        return Button()->isCheckable() ? QAccessible::CheckBox : QAccessible::Button;
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind != QAccessible::Name) {
            return QAccessibleWidget::text(kind);
        }
        // An explicit accessible name wins; otherwise the caption without mnemonics, and for an
        // image-only button with an empty caption, the tooltip.
        if (!Button()->accessibleName().isEmpty()) {
            return Button()->accessibleName();
        }
        const QString caption = PlainCaption(Button()->text());
        return caption.isEmpty() ? Button()->toolTip() : caption;
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.pressed = Button()->isDown();
        state.checkable = Button()->isCheckable();
        state.checked = Button()->isChecked();
        state.defaultButton = Button()->isDefault();
        return state;
    }

    QStringList actionNames() const override
    {
        QStringList names;
        // A disabled button offers no press action, and doAction below refuses it too, so the two
        // always agree.
        if (Button()->isEnabled()) {
            names << pressAction();
        }
        return names + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override
    {
        if (action == pressAction() && Button()->isEnabled()) {
            Button()->click();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    CButtonST* Button() const { return static_cast<CButtonST*>(widget()); }
};

// A hyperlink label: named by its caption, described by its target.
class AccessibleHyperLink : public QAccessibleWidget {
public:
    explicit AccessibleHyperLink(CHyperLink* link) : QAccessibleWidget(link, QAccessible::Link) {}

    QString text(QAccessible::Text kind) const override
    {
        switch (kind) {
        case QAccessible::Name:
            // The caption is plain text here (the label uses Qt::PlainText), so it needs no
            // mnemonic stripping.
            return Link()->accessibleName().isEmpty() ? Link()->text() : Link()->accessibleName();
        case QAccessible::Description:
            return Link()->Target();
        default:
            return QAccessibleWidget::text(kind);
        }
    }

    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        state.linked = true;
        state.hotTracked = Link()->IsHovered();
        return state;
    }

    QStringList actionNames() const override
    {
        // Unlike the button, the press action is listed and honoured even when the link is
        // disabled.
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override
    {
        if (action == pressAction()) {
            Link()->Open();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    CHyperLink* Link() const { return static_cast<CHyperLink*>(widget()); }
};

QAccessibleInterface* CreateAccessibleWidget(const QString& className, QObject* object)
{
    // Only exact class names match, so a subclass of either widget gets no interface from this
    // factory.
    if (className == QLatin1String(CButtonST::staticMetaObject.className())) {
        return new AccessibleButtonST(static_cast<CButtonST*>(object));
    }
    if (className == QLatin1String(CHyperLink::staticMetaObject.className())) {
        return new AccessibleHyperLink(static_cast<CHyperLink*>(object));
    }
    // Returning null lets Qt fall back to other factories and its built-in interfaces.
    return nullptr;
}

} // namespace

void InstallAccessibleWidgets()
{
    // A function-local static is initialised once, even when widgets are created on several
    // threads, so the factory is registered only on the first call however many widgets call this.
    static const bool installed = [] {
        QAccessible::installFactory(CreateAccessibleWidget);
        return true;
    }();
    (void)installed;
}

} // namespace korvex
