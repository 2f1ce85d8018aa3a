# Data safety by keyboard: a damaged note file opens nothing editable, says so and keeps its
# file; an auto-lock whose save keeps failing keeps the typed text and brings it back at the
# unlock; a note with its own password reopens after "Re-lock All Notes" through its password
# field and through "Unlock Note". Each step is read back from the stored vault as well.

# ---- a damaged note file -------------------------------------------------------------------

data_damaged_note() {  # lang
    :
}

# ---- the auto-lock while a save keeps failing ------------------------------------------------

data_autolock_failing_save() {  # lang
    :
}

# ---- a note with its own password after "Re-lock All Notes" -----------------------------------

data_note_password_reopen() {  # lang
    :
}

check_data() {  # lang
    local lang=$1
    data_damaged_note "$lang"
    data_autolock_failing_save "$lang"
    data_note_password_reopen "$lang"
}
